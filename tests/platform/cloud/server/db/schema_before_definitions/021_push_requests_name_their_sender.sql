-- Push requests: the sender is the account the statement acts for, whichever role it took; a request keeps
-- each token once; and each kind of sender may queue so many messages a minute, so that one sender cannot
-- fill the relay's queue.

-- How many messages (requests times their tokens) one sender may queue in a minute, by the kind of his
-- account: the administrator's campaigns reach the whole network, an owner messages his gym's members one
-- text each, a player asks his coach for help now and then; coaches send none.
CREATE FUNCTION push_messages_per_minute(kind text) RETURNS integer
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS $$
  SELECT CASE kind WHEN 'super' THEN 20000 WHEN 'owner' THEN 2000 WHEN 'player' THEN 5 ELSE 0 END $$;

CREATE INDEX push_requests_by_sender ON push_requests (sender, created_at);
-- The relay serves the sender it served longest ago first.
CREATE INDEX push_requests_served ON push_requests (sender, sent_at) WHERE state <> 'queued';

-- A request is queued under the name of the account the statement acts for, at the database's time, with
-- each token once, within its sender's allowance.
CREATE FUNCTION push_stamp() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  kind constant text := public.rls_kind();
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
CREATE TRIGGER push_requests_stamp BEFORE INSERT ON push_requests FOR EACH ROW EXECUTE FUNCTION push_stamp();

DROP POLICY push_requests_own_insert ON push_requests;
DROP POLICY push_requests_own_select ON push_requests;
CREATE POLICY push_requests_own_insert ON push_requests FOR INSERT TO "@db@_app"
  WITH CHECK (sender = (SELECT public.rls_account_role()) AND public.push_tokens_allowed(tokens));
CREATE POLICY push_requests_own_select ON push_requests FOR SELECT TO "@db@_app"
  USING (sender = (SELECT public.rls_account_role()));

GRANT SELECT ON push_requests TO "@db@_definer";
DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('push_stamp')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
