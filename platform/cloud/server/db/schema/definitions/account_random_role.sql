-- after 022
-- A role for an account the server makes, named by a random id: nothing in it tells the address.
CREATE OR REPLACE FUNCTION public.account_random_role() RETURNS text
  LANGUAGE sql VOLATILE SET search_path = pg_catalog, public AS $$
  SELECT '@db@_u_' || left(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''), 40) $$;
ALTER FUNCTION account_random_role() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION account_random_role() FROM PUBLIC;
