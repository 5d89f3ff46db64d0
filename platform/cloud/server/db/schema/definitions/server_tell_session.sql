-- after 043
-- A session ended (signed out, revoked, expired early) or its end moved.
CREATE OR REPLACE FUNCTION public.server_tell_session() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    IF OLD.revoked_at IS NULL AND OLD.expires_at > now() THEN
      PERFORM public.server_tell_account(OLD.user_role);
    END IF;
    RETURN NULL;
  END IF;
  PERFORM public.server_tell_account(NEW.user_role);
  RETURN NULL;
END $$;
ALTER FUNCTION server_tell_session() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION server_tell_session() FROM PUBLIC;
CREATE OR REPLACE TRIGGER server_sessions_told AFTER UPDATE OF revoked_at, expires_at ON public.server_sessions
  FOR EACH ROW WHEN (OLD.revoked_at IS DISTINCT FROM NEW.revoked_at OR OLD.expires_at IS DISTINCT FROM NEW.expires_at)
  EXECUTE FUNCTION public.server_tell_session();
CREATE OR REPLACE TRIGGER server_sessions_told_gone AFTER DELETE ON public.server_sessions
  FOR EACH ROW EXECUTE FUNCTION public.server_tell_session();
