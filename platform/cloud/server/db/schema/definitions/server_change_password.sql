-- after 016
-- A new password for the caller, who gave the current one: every other session of his ends.
CREATE OR REPLACE FUNCTION public.server_change_password(caller_role text, password_hash text, kept_session bytea)
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
BEGIN
  PERFORM set_config('torvel.user_role', coalesce(caller_role, ''), true);
  caller := (public.account_caller()).account;
  PERFORM public.server_store_password(caller.role_name, password_hash);
  UPDATE public.server_sessions s SET revoked_at = now()
   WHERE s.user_role = caller.role_name AND s.revoked_at IS NULL AND s.token_hash IS DISTINCT FROM kept_session;
END $$;
ALTER FUNCTION server_change_password(text,text,bytea) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_change_password(text,text,bytea) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_change_password(text,text,bytea) TO "@db@_server";
