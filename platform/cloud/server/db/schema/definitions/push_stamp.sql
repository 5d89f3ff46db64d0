-- after 021
-- A request is queued under the name of the account the statement acts for, at the database's time, with
-- each token once, within its sender's allowance.
CREATE OR REPLACE FUNCTION push_stamp() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  -- A coach who also trains sends only his help requests, within a player's allowance.
  kind constant text := CASE WHEN public.rls_kind() = 'coach' AND public.rls_player() IS NOT NULL THEN 'player'
                             ELSE public.rls_kind() END;
  queued bigint;
BEGIN
  NEW.sender := coalesce(public.rls_account_role(), session_user::text);
  NEW.created_at := now();
  NEW.tokens := ARRAY(SELECT t FROM unnest(NEW.tokens) WITH ORDINALITY AS u(t, i) GROUP BY t ORDER BY min(i));
  -- Those who may send (the others are refused by the rules of whom they may reach).
  IF public.push_messages_per_minute(kind) > 0 THEN
    -- One sender's requests are counted one after the other.
    PERFORM pg_advisory_xact_lock(hashtextextended('push_sender:' || NEW.sender, 0));
    SELECT coalesce(sum(cardinality(r.tokens)), 0) INTO queued FROM public.push_requests r
     WHERE r.sender = NEW.sender AND r.created_at > now() - interval '1 minute';
    IF queued + cardinality(NEW.tokens) > public.push_messages_per_minute(kind) THEN
      RAISE EXCEPTION USING ERRCODE = 'TV000',
        MESSAGE = 'resource-exhausted: too many push messages in one minute; try again later';
    END IF;
  END IF;
  RETURN NEW;
END $$;
ALTER FUNCTION push_stamp() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION push_stamp() FROM PUBLIC;
CREATE OR REPLACE TRIGGER push_requests_stamp BEFORE INSERT ON push_requests FOR EACH ROW EXECUTE FUNCTION push_stamp();
