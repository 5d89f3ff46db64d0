-- after 022
-- The role of the live account `uid`, for the server that just made it.
CREATE OR REPLACE FUNCTION public.server_role_of(uid text) RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT u.role_name FROM public.app_users u WHERE u.uid = server_role_of.uid AND u.deleted_at IS NULL $$;
ALTER FUNCTION server_role_of(text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_role_of(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_role_of(text) TO "@db@_server";
