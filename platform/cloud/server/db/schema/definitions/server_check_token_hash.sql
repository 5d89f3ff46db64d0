-- after 016
-- ---------------------------------------------------------------------------------------------------------
-- Sessions. A token is 256 random bits the server made; only its SHA-256 reaches the database. A session of
-- a desktop that stays signed in lasts 60 days, any other 12 hours.
CREATE OR REPLACE FUNCTION public.server_check_token_hash(token_hash bytea) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  IF token_hash IS NULL OR length(token_hash) <> 32 THEN
    PERFORM public.account_fail('invalid-argument', 'a session is named by the SHA-256 of its token');
  END IF;
END $$;
ALTER FUNCTION server_check_token_hash(bytea) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_check_token_hash(bytea) FROM PUBLIC;
