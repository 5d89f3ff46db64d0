-- after 003
-- Drops the revoked device credentials of `user_role` that no session uses any more.
CREATE OR REPLACE FUNCTION public.account_drop_revoked_devices(user_role text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  device text;
BEGIN
  FOR device IN
    SELECT d.role_name FROM public.app_devices d
     WHERE d.user_role = account_drop_revoked_devices.user_role AND d.revoked_at IS NOT NULL
       AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.usename = d.role_name)
  LOOP
    EXECUTE format('DROP ROLE IF EXISTS %I', device);
    DELETE FROM public.app_devices WHERE role_name = device;
  END LOOP;
END $$;
ALTER FUNCTION account_drop_revoked_devices(text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION account_drop_revoked_devices(text) FROM PUBLIC;
