-- after 017
-- The administrator's gym form makes the owner's account first and the gym's document after it, naming the
-- owner by his e-mail address. The row-security rules know an owner's gym by his account's record, so an
-- owner made that way had no gym: he could neither read his gym nor write his coaches' records. The gym's
-- document, written by the super administrator, now ties its owner to it, as set_owner_tenant does: an
-- owner without a gym, or whose gym's document was deleted, takes the first gym that names him.
CREATE OR REPLACE FUNCTION public.account_tie_owner_to_gym() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF NEW.parent = 'tenants' AND NEW.f_email IS NOT NULL AND public.rls_kind() = 'super' THEN
    -- account_staff_gym keeps a recorded gym while its document exists.
    UPDATE public.app_users u SET tenant_id = NEW.id
     WHERE u.email_key = lower(NEW.f_email) AND u.kind = 'owner' AND u.deleted_at IS NULL
       AND (u.tenant_id IS NULL
            OR public.account_staff_gym(u.uid, u.kind, u.email_key, u.tenant_id) IS DISTINCT FROM u.tenant_id);
  END IF;
  RETURN NULL;
END $$;
ALTER FUNCTION account_tie_owner_to_gym() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION account_tie_owner_to_gym() FROM PUBLIC;
CREATE OR REPLACE TRIGGER docs_tie_owner AFTER INSERT OR UPDATE OF data ON docs
  FOR EACH ROW EXECUTE FUNCTION public.account_tie_owner_to_gym();
