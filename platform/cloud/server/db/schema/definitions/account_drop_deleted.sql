-- after 003
-- Drops the roles of an account its user deleted, with its device credentials, and forgets it.
CREATE OR REPLACE FUNCTION public.account_drop_deleted(user_role text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  device text;
BEGIN
  FOR device IN SELECT role_name FROM public.app_devices WHERE app_devices.user_role = account_drop_deleted.user_role
  LOOP
    EXECUTE format('DROP ROLE IF EXISTS %I', device);
  END LOOP;
  DELETE FROM public.app_users WHERE role_name = user_role;  -- its devices go with it
  EXECUTE format('DROP ROLE IF EXISTS %I', user_role);
END $$;
ALTER FUNCTION account_drop_deleted(text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION account_drop_deleted(text) FROM PUBLIC;
