-- after 007
CREATE OR REPLACE FUNCTION rls_gym() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN (public.rls_account()).gym;
END $$;
ALTER FUNCTION rls_gym() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_gym() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_gym() TO "@db@_app";
