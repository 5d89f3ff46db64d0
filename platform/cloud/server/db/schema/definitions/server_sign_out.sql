-- after 016
-- Signing out: the session ends. Returns its account's role, none when the session had ended already.
CREATE OR REPLACE FUNCTION public.server_sign_out(token_hash bytea) RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  ended text;
BEGIN
  PERFORM public.server_check_token_hash(token_hash);
  UPDATE public.server_sessions s SET revoked_at = now()
   WHERE s.token_hash = server_sign_out.token_hash AND s.revoked_at IS NULL
  RETURNING s.user_role INTO ended;
  RETURN ended;
END $$;
ALTER FUNCTION server_sign_out(bytea) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_sign_out(bytea) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_sign_out(bytea) TO "@db@_server";
