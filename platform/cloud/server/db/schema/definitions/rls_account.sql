-- after 015
CREATE OR REPLACE FUNCTION rls_account(OUT uid text, OUT kind text, OUT gym text, OUT email text)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller constant text := public.rls_caller_role();
BEGIN
  SELECT u.uid, u.kind, u.tenant_id, u.email INTO uid, kind, gym, email FROM public.app_users u
   WHERE u.role_name = caller AND u.deleted_at IS NULL AND NOT u.disabled;
  IF NOT FOUND THEN
    SELECT u.uid, u.kind, u.tenant_id, u.email INTO uid, kind, gym, email
      FROM public.app_devices d JOIN public.app_users u ON u.role_name = d.user_role
     WHERE d.role_name = caller AND d.revoked_at IS NULL AND u.deleted_at IS NULL AND NOT u.disabled;
  END IF;
END $$;
ALTER FUNCTION rls_account() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_account() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_account() TO "@db@_app";
