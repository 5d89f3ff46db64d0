-- after 022
-- The most live sessions one account holds on the server: a new sign-in ends the oldest past it.
CREATE OR REPLACE FUNCTION public.account_session_limit() RETURNS integer
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$ SELECT 20 $$;
ALTER FUNCTION account_session_limit() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION account_session_limit() FROM PUBLIC;
