-- after 016
-- The account behind a live session: none when the session is unknown, expired or revoked, or its account
-- deleted. A disabled account's sessions live on (its user stays signed in, as on the other backends), but
-- the server refuses its calls "user-disabled".
CREATE OR REPLACE FUNCTION public.server_session(token_hash bytea)
  RETURNS TABLE (role_name text, uid text, email text, kind text, tenant_id text, created_at timestamptz,
                 expires_at timestamptz, disabled boolean)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM public.server_check_token_hash(token_hash);
  RETURN QUERY
    SELECT u.role_name, u.uid, u.email, u.kind, u.tenant_id, u.created_at, s.expires_at, u.disabled
      FROM public.server_sessions s JOIN public.app_users u ON u.role_name = s.user_role
     WHERE s.token_hash = server_session.token_hash AND s.revoked_at IS NULL AND s.expires_at > now()
       AND u.deleted_at IS NULL;
END $$;
ALTER FUNCTION server_session(bytea) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_session(bytea) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_session(bytea) TO "@db@_server";
