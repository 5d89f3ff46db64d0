-- after 007
CREATE OR REPLACE FUNCTION rls_uid() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN (public.rls_account()).uid;
END $$;
ALTER FUNCTION rls_uid() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_uid() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_uid() TO "@db@_app";
