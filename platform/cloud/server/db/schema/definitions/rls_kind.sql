-- after 007
CREATE OR REPLACE FUNCTION rls_kind() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN (public.rls_account()).kind;
END $$;
ALTER FUNCTION rls_kind() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_kind() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_kind() TO "@db@_app";
GRANT EXECUTE ON FUNCTION rls_kind() TO "@db@_account_admin";
