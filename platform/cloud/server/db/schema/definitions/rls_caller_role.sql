-- after 015
-- The role of the account a statement runs for: the role that logged in, or, on the server's connections,
-- the user it acts for in this transaction (none while it acts for nobody).
CREATE OR REPLACE FUNCTION public.rls_caller_role() RETURNS text
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN CASE WHEN session_user::text = '@db@_server'
              THEN nullif(current_setting('torvel.user_role', true), '')
              ELSE session_user::text END;
END $$;
ALTER FUNCTION rls_caller_role() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_caller_role() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_caller_role() TO "@db@_app";
GRANT EXECUTE ON FUNCTION rls_caller_role() TO "@db@_account_admin";
