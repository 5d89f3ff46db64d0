-- after 003
-- The caller's own account.
CREATE OR REPLACE FUNCTION public.my_account()
  RETURNS TABLE (uid text, email text, kind text, tenant_id text, created_at timestamptz, disabled boolean)
  LANGUAGE plpgsql SECURITY DEFINER STABLE SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
BEGIN
  caller := (public.account_caller()).account;
  RETURN QUERY SELECT caller.uid, caller.email, caller.kind, caller.tenant_id, caller.created_at,
                      caller.disabled;
END $$;
ALTER FUNCTION my_account() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION my_account() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION my_account() TO "@db@_app";
