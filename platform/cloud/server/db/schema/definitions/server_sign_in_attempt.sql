-- after 016
-- Counts an attempt at the password of the account with the e-mail `typed_email` from `address`, and
-- returns what checking it needs: no row for an unknown or deleted account.
CREATE OR REPLACE FUNCTION public.server_sign_in_attempt(typed_email text, address text)
  RETURNS TABLE (role_name text, uid text, email text, kind text, tenant_id text, created_at timestamptz,
                 disabled boolean, password_hash text, scram_verifier text)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  limits record;
  key constant text := lower(btrim(typed_email));
BEGIN
  SELECT * INTO limits FROM public.server_sign_in_limits();
  IF key IS NULL OR length(key) NOT BETWEEN 1 AND 254 THEN
    PERFORM public.account_fail('invalid-email', 'the e-mail address is badly formatted');
  END IF;
  IF address IS NULL OR length(address) NOT BETWEEN 1 AND 100 THEN
    PERFORM public.account_fail('invalid-argument', 'the client address is missing');
  END IF;
  -- Old counts mean nothing any more (those another attempt holds go next time: no waiting on each other).
  DELETE FROM public.server_sign_in_failures f
   WHERE f.subject IN (SELECT g.subject FROM public.server_sign_in_failures g
                        WHERE greatest(g.last_failure, g.blocked_until) < now() - limits.win
                        FOR UPDATE SKIP LOCKED);
  PERFORM public.server_count_attempt('address:' || address, limits.address_failures);
  PERFORM public.server_count_attempt('account:' || key, limits.account_failures);
  RETURN QUERY
    SELECT u.role_name, u.uid, u.email, u.kind, u.tenant_id, u.created_at, u.disabled, c.password_hash,
           c.scram_verifier
      FROM public.app_users u LEFT JOIN public.app_credentials c ON c.role_name = u.role_name
     WHERE u.email_key = key AND u.deleted_at IS NULL;
END $$;
ALTER FUNCTION server_sign_in_attempt(text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_sign_in_attempt(text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_sign_in_attempt(text,text) TO "@db@_server";
