-- after 019
-- The role of the caller's account (his user's, when a device credential logged in): who uploads and sends.
CREATE OR REPLACE FUNCTION rls_account_role() RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT u.role_name FROM public.app_users u WHERE u.uid = public.rls_uid() $$;
ALTER FUNCTION rls_account_role() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_account_role() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_account_role() TO "@db@_app";
