-- after 015
-- The caller's e-mail address as his account keeps it: his own player document carries it.
CREATE OR REPLACE FUNCTION rls_email() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN (public.rls_account()).email;
END $$;
ALTER FUNCTION rls_email() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_email() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_email() TO "@db@_app";
