-- after 003
-- Revokes one of the caller's device credentials (signing out): it cannot log in again. It is dropped once
-- no session uses it, which is at once unless the caller removes the credential he is connected with.
CREATE OR REPLACE FUNCTION public.remove_device_credential(device_role text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
BEGIN
  caller := (public.account_caller()).account;
  IF NOT EXISTS (SELECT 1 FROM public.app_devices d
                  WHERE d.role_name = device_role AND d.user_role = caller.role_name) THEN
    PERFORM public.account_fail('invalid-argument', 'no device credential of yours has this name');
  END IF;
  EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', device_role);
  UPDATE public.app_devices d SET revoked_at = coalesce(d.revoked_at, now()) WHERE d.role_name = device_role;
  PERFORM public.account_drop_revoked_devices(caller.role_name);
END $$;
ALTER FUNCTION remove_device_credential(text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION remove_device_credential(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION remove_device_credential(text) TO "@db@_app";
