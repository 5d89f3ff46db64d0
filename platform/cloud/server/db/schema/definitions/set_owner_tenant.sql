-- after 008
CREATE OR REPLACE FUNCTION public.set_owner_tenant(owner_uid text, tenant_id text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
BEGIN
  caller := (public.account_caller()).account;
  IF caller.kind <> 'super' THEN
    PERFORM public.account_fail('permission-denied', 'only the super administrator assigns gyms');
  END IF;
  IF tenant_id IS NULL OR length(tenant_id) NOT BETWEEN 1 AND 1500 OR strpos(tenant_id, '/') > 0 THEN
    PERFORM public.account_fail('invalid-argument', 'a gym id is a document id');
  END IF;
  UPDATE public.app_users u SET tenant_id = set_owner_tenant.tenant_id
   WHERE u.uid = owner_uid AND u.kind = 'owner' AND u.deleted_at IS NULL;
  IF NOT FOUND THEN
    PERFORM public.account_fail('user-not-found', 'no gym owner has this id');
  END IF;
END $$;
ALTER FUNCTION set_owner_tenant(text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION set_owner_tenant(text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION set_owner_tenant(text,text) TO "@db@_app";
