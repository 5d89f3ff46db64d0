-- after 003
CREATE OR REPLACE FUNCTION public.account_device_limit() RETURNS integer
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$ SELECT 20 $$;
ALTER FUNCTION account_device_limit() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION account_device_limit() FROM PUBLIC;
