-- The administrator's gym form makes the owner's account first and the gym's document after it, naming the
-- owner by his e-mail address. The row-security rules know an owner's gym by his account's record, so an
-- owner made that way had no gym: he could neither read his gym nor write his coaches' records. The gym's
-- document, written by the super administrator, now ties its owner to it, as set_owner_tenant does: an
-- owner without a gym, or whose gym's document was deleted, takes the first gym that names him.

CREATE FUNCTION public.account_tie_owner_to_gym() RETURNS trigger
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
ALTER FUNCTION public.account_tie_owner_to_gym() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION public.account_tie_owner_to_gym() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.rls_kind() TO "@db@_account_admin";

CREATE TRIGGER docs_tie_owner AFTER INSERT OR UPDATE OF data ON docs
  FOR EACH ROW EXECUTE FUNCTION public.account_tie_owner_to_gym();

-- Owners made so before this change.
UPDATE public.app_users u
   SET tenant_id = (SELECT d.id FROM public.docs d
                     WHERE d.parent = 'tenants' AND lower(d.f_email) = u.email_key
                     ORDER BY d.create_time, d.id LIMIT 1)
 WHERE u.kind = 'owner' AND u.deleted_at IS NULL
   AND (u.tenant_id IS NULL OR public.account_doc_removed('tenants/' || u.tenant_id))
   AND EXISTS (SELECT 1 FROM public.docs d WHERE d.parent = 'tenants' AND lower(d.f_email) = u.email_key);
