-- after 043
-- An account disabled, deleted, or moved to another gym or kind.
CREATE OR REPLACE FUNCTION public.server_tell_account_row() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM public.server_tell_account(OLD.role_name);
  RETURN NULL;
END $$;
ALTER FUNCTION server_tell_account_row() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION server_tell_account_row() FROM PUBLIC;
CREATE OR REPLACE TRIGGER app_users_told AFTER UPDATE ON public.app_users
  FOR EACH ROW WHEN ((OLD.disabled, OLD.deleted_at, OLD.tenant_id, OLD.kind, OLD.email_key)
                     IS DISTINCT FROM (NEW.disabled, NEW.deleted_at, NEW.tenant_id, NEW.kind, NEW.email_key))
  EXECUTE FUNCTION public.server_tell_account_row();
CREATE OR REPLACE TRIGGER app_users_told_gone AFTER DELETE ON public.app_users
  FOR EACH ROW EXECUTE FUNCTION public.server_tell_account_row();
