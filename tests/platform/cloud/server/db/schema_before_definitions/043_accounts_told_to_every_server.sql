-- Every server remembers a session's account, and where the account stands, for a few seconds. What ends a
-- session or changes where an account stands is told to all of them at once, on the channel
-- 'server_accounts', whichever server or operator made the change: the account's role, or '*' when it may
-- concern many accounts (a gym suspended or let go on).
CREATE FUNCTION public.server_tell_account(user_role text) RETURNS void
  LANGUAGE sql VOLATILE SET search_path = pg_catalog, public AS $$
  SELECT pg_notify('server_accounts', server_tell_account.user_role)
   WHERE server_tell_account.user_role IS NOT NULL $$;

-- A session ended (signed out, revoked, expired early) or its end moved.
CREATE FUNCTION public.server_tell_session() RETURNS trigger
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

CREATE TRIGGER server_sessions_told AFTER UPDATE OF revoked_at, expires_at ON public.server_sessions
  FOR EACH ROW WHEN (OLD.revoked_at IS DISTINCT FROM NEW.revoked_at OR OLD.expires_at IS DISTINCT FROM NEW.expires_at)
  EXECUTE FUNCTION public.server_tell_session();
CREATE TRIGGER server_sessions_told_gone AFTER DELETE ON public.server_sessions
  FOR EACH ROW EXECUTE FUNCTION public.server_tell_session();

-- An account disabled, deleted, or moved to another gym or kind.
CREATE FUNCTION public.server_tell_account_row() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM public.server_tell_account(OLD.role_name);
  RETURN NULL;
END $$;

CREATE TRIGGER app_users_told AFTER UPDATE ON public.app_users
  FOR EACH ROW WHEN ((OLD.disabled, OLD.deleted_at, OLD.tenant_id, OLD.kind, OLD.email_key)
                     IS DISTINCT FROM (NEW.disabled, NEW.deleted_at, NEW.tenant_id, NEW.kind, NEW.email_key))
  EXECUTE FUNCTION public.server_tell_account_row();
CREATE TRIGGER app_users_told_gone AFTER DELETE ON public.app_users
  FOR EACH ROW EXECUTE FUNCTION public.server_tell_account_row();

-- The documents an account's standing is read from (server_account_standing): a coach's own record, a
-- player's own document (found by his e-mail in his gym), and his gym's.
CREATE FUNCTION public.doc_tell_standing() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  row_parent constant text := CASE WHEN TG_OP = 'DELETE' THEN OLD.parent ELSE NEW.parent END;
  row_id constant text := CASE WHEN TG_OP = 'DELETE' THEN OLD.id ELSE NEW.id END;
  account text;
BEGIN
  IF row_parent = 'tenants' THEN
    PERFORM public.server_tell_account('*');
  ELSIF row_parent = 'users' THEN
    PERFORM public.server_tell_account(
      (SELECT u.role_name FROM public.app_users u WHERE u.uid = row_id AND u.kind = 'coach'));
  ELSE
    FOR account IN
      SELECT u.role_name FROM public.app_users u
       WHERE u.kind = 'player'
         AND u.email_key IN (lower(btrim(CASE WHEN TG_OP <> 'INSERT' THEN OLD.data ->> 'email' END)),
                             lower(btrim(CASE WHEN TG_OP <> 'DELETE' THEN NEW.data ->> 'email' END)))
    LOOP
      PERFORM public.server_tell_account(account);
    END LOOP;
  END IF;
  RETURN NULL;
END $$;

CREATE TRIGGER docs_tell_standing AFTER UPDATE ON docs FOR EACH ROW
  WHEN (OLD.parent IN ('tenants', 'users', 'players')
        AND (OLD.data -> 'isActive', OLD.data -> 'email', OLD.data -> 'tenantId')
            IS DISTINCT FROM (NEW.data -> 'isActive', NEW.data -> 'email', NEW.data -> 'tenantId'))
  EXECUTE FUNCTION public.doc_tell_standing();
CREATE TRIGGER docs_tell_standing_new AFTER INSERT ON docs FOR EACH ROW
  WHEN (NEW.parent = 'players' OR (NEW.parent IN ('tenants', 'users') AND NEW.data -> 'isActive' = 'false'))
  EXECUTE FUNCTION public.doc_tell_standing();
CREATE TRIGGER docs_tell_standing_gone AFTER DELETE ON docs FOR EACH ROW
  WHEN (OLD.parent IN ('tenants', 'users', 'players'))
  EXECUTE FUNCTION public.doc_tell_standing();

DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('server_tell_account', 'server_tell_session', 'server_tell_account_row',
                                'doc_tell_standing')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
