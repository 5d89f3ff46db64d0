-- after 033
-- Two players of one gym are never given one e-mail address: the check of a player's address (doc_guard,
-- whose trigger comes after this one) waits for any other check of the same address in the gym to commit.
CREATE OR REPLACE FUNCTION doc_hold_player_email() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(hashtextextended(
    'player_email:' || coalesce(public.doc_text(NEW.data -> 'tenantId'), '') || '/'
    || public.doc_text(NEW.data -> 'email'), 0));
  RETURN NEW;
END $$;
ALTER FUNCTION doc_hold_player_email() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_hold_player_email() FROM PUBLIC;
CREATE OR REPLACE TRIGGER docs_email_held BEFORE INSERT OR UPDATE ON docs FOR EACH ROW
  WHEN (NEW.parent = 'players' AND jsonb_typeof(NEW.data -> 'email') = 'string')
  EXECUTE FUNCTION doc_hold_player_email();
