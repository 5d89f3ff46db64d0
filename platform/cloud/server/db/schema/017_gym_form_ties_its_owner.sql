-- The administrator's gym form makes the owner's account first and the gym's document after it, naming the
-- owner by his e-mail address. The row-security rules know an owner's gym by his account's record, so an
-- owner made that way had no gym: he could neither read his gym nor write his coaches' records. The gym's
-- document, written by the super administrator, now ties its owner to it, as set_owner_tenant does: an
-- owner without a gym, or whose gym's document was deleted, takes the first gym that names him.

-- Owners made so before this change.
UPDATE public.app_users u
   SET tenant_id = (SELECT d.id FROM public.docs d
                     WHERE d.parent = 'tenants' AND lower(d.f_email) = u.email_key
                     ORDER BY d.create_time, d.id LIMIT 1)
 WHERE u.kind = 'owner' AND u.deleted_at IS NULL
   AND (u.tenant_id IS NULL OR public.account_doc_removed('tenants/' || u.tenant_id))
   AND EXISTS (SELECT 1 FROM public.docs d WHERE d.parent = 'tenants' AND lower(d.f_email) = u.email_key);
