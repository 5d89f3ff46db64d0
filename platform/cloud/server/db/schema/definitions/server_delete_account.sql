-- after 016
-- The caller deletes his own account, after giving its password (delete_my_account's rules): every session
-- of his ends.
CREATE OR REPLACE FUNCTION public.server_delete_account(caller_role text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM set_config('torvel.user_role', coalesce(caller_role, ''), true);
  PERFORM set_config('torvel.password_checked', coalesce(caller_role, ''), true);
  PERFORM public.delete_my_account();
  UPDATE public.server_sessions s SET revoked_at = now()
   WHERE s.user_role = caller_role AND s.revoked_at IS NULL;
END $$;
ALTER FUNCTION server_delete_account(text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_delete_account(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_delete_account(text) TO "@db@_server";
