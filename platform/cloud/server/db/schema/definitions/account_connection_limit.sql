-- after 003
-- The most login sessions one role may hold, and the most device credentials one user keeps.
CREATE OR REPLACE FUNCTION public.account_connection_limit() RETURNS integer
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$ SELECT 8 $$;
ALTER FUNCTION account_connection_limit() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION account_connection_limit() FROM PUBLIC;
