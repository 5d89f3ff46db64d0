-- after 019
-- The operator (a superuser: `korvane-cloud documents`, the tests' set-ups) writes through the same functions
-- and acts for no account: row security lets him past, as it lets a superuser past everywhere.
CREATE OR REPLACE FUNCTION rls_operator() RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN coalesce((SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = session_user), false);
END $$;
ALTER FUNCTION rls_operator() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_operator() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_operator() TO "@db@_doc_writer";
