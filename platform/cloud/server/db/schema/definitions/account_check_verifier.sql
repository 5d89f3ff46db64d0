-- after 003
-- A SCRAM-SHA-256 verifier as libpq makes it: "SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>".
CREATE OR REPLACE FUNCTION public.account_check_verifier(verifier text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  IF verifier IS NULL
     OR verifier !~ '^SCRAM-SHA-256\$[0-9]{4,7}:[A-Za-z0-9+/]+=*\$[A-Za-z0-9+/]+=*:[A-Za-z0-9+/]+=*$' THEN
    PERFORM public.account_fail('invalid-argument', 'a SCRAM-SHA-256 verifier is expected, never a password');
  END IF;
END $$;
ALTER FUNCTION account_check_verifier(text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION account_check_verifier(text) FROM PUBLIC;
