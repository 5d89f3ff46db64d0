-- after 003
-- A device credential for the caller, who logged in with the password.
CREATE OR REPLACE FUNCTION public.add_device_credential(device_role text, scram_verifier text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
  fresh boolean;
  me record;
  oldest text;
BEGIN
  SELECT c.account, c.password_session INTO me FROM public.account_caller() c;
  caller := me.account;
  fresh := me.password_session;
  IF NOT fresh THEN
    PERFORM public.account_fail('requires-recent-login', 'sign in with the password first');
  END IF;
  IF device_role IS NULL OR device_role !~ '^@db@_d_[0-9a-f]{40}$' THEN
    PERFORM public.account_fail('invalid-argument', 'a device credential is named "@db@_d_" and 40 hex digits');
  END IF;
  PERFORM public.account_check_verifier(scram_verifier);
  PERFORM public.account_drop_revoked_devices(caller.role_name);
  -- Programs that went without signing out (a reinstalled machine) leave credentials behind: the oldest
  -- make room for the new one.
  FOR oldest IN SELECT d.role_name FROM public.app_devices d
                 WHERE d.user_role = caller.role_name AND d.revoked_at IS NULL
                 ORDER BY d.created_at DESC, d.role_name OFFSET public.account_device_limit() - 1
  LOOP
    EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', oldest);
    UPDATE public.app_devices d SET revoked_at = now() WHERE d.role_name = oldest;
  END LOOP;
  BEGIN
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I CONNECTION LIMIT %s', device_role,
                   scram_verifier, caller.role_name, public.account_connection_limit());
    INSERT INTO public.app_devices (role_name, user_role) VALUES (device_role, caller.role_name);
  EXCEPTION WHEN duplicate_object OR unique_violation THEN
    PERFORM public.account_fail('invalid-argument', 'this device credential exists already');
  END;
END $$;
ALTER FUNCTION add_device_credential(text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION add_device_credential(text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION add_device_credential(text,text) TO "@db@_app";
