-- after 016
-- On the server's connections a user counts as having given his password in this transaction when the
-- server says so (torvel.password_checked names his role): the server checked it itself just before.
CREATE OR REPLACE FUNCTION public.account_caller(OUT account public.app_users, OUT password_session boolean)
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, public AS $$
DECLARE
  caller constant text := public.rls_caller_role();
BEGIN
  SELECT * INTO account FROM public.app_users u WHERE u.role_name = caller;
  password_session := FOUND AND (session_user::text <> '@db@_server'
                                 OR current_setting('torvel.password_checked', true) = caller);
  IF NOT FOUND THEN
    SELECT u.* INTO account FROM public.app_devices d JOIN public.app_users u ON u.role_name = d.user_role
      WHERE d.role_name = caller AND d.revoked_at IS NULL;
  END IF;
  IF account.role_name IS NULL OR account.deleted_at IS NOT NULL THEN
    PERFORM public.account_fail('user-not-found', 'no account signed in on this connection');
  END IF;
  IF account.disabled THEN
    PERFORM public.account_fail('user-disabled', 'this account has been disabled');
  END IF;
END $$;
ALTER FUNCTION account_caller() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION account_caller() FROM PUBLIC;
