-- after 016
-- The super administrator's address, which desktops take from the server when its settings name none.
CREATE OR REPLACE FUNCTION public.server_super_email() RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT u.email FROM public.app_users u WHERE u.kind = 'super' AND u.deleted_at IS NULL
   ORDER BY u.created_at LIMIT 1 $$;
ALTER FUNCTION server_super_email() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_super_email() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_super_email() TO "@db@_server";
