-- after 043
-- The documents an account's standing is read from (server_account_standing): a coach's own record, a
-- player's own document (found by his e-mail in his gym), and his gym's.
CREATE OR REPLACE FUNCTION public.doc_tell_standing() RETURNS trigger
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
ALTER FUNCTION doc_tell_standing() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_tell_standing() FROM PUBLIC;
CREATE OR REPLACE TRIGGER docs_tell_standing AFTER UPDATE ON docs FOR EACH ROW
  WHEN (OLD.parent IN ('tenants', 'users', 'players')
        AND (OLD.data -> 'isActive', OLD.data -> 'email', OLD.data -> 'tenantId')
            IS DISTINCT FROM (NEW.data -> 'isActive', NEW.data -> 'email', NEW.data -> 'tenantId'))
  EXECUTE FUNCTION public.doc_tell_standing();
CREATE OR REPLACE TRIGGER docs_tell_standing_gone AFTER DELETE ON docs FOR EACH ROW
  WHEN (OLD.parent IN ('tenants', 'users', 'players'))
  EXECUTE FUNCTION public.doc_tell_standing();
CREATE OR REPLACE TRIGGER docs_tell_standing_new AFTER INSERT ON docs FOR EACH ROW
  WHEN (NEW.parent = 'players' OR (NEW.parent IN ('tenants', 'users') AND NEW.data -> 'isActive' = 'false'))
  EXECUTE FUNCTION public.doc_tell_standing();
