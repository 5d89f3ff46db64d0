-- after 008
CREATE OR REPLACE FUNCTION public.delete_my_account() RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
  fresh boolean;
  me record;
  device text;
BEGIN
  SELECT c.account, c.password_session INTO me FROM public.account_caller() c;
  caller := me.account;
  fresh := me.password_session;
  IF caller.kind = 'super' THEN
    PERFORM public.account_fail('permission-denied', 'the super administrator''s account is not deleted');
  END IF;
  IF public.account_listed_by_gym(caller.uid, caller.kind, caller.email_key, caller.tenant_id) THEN
    PERFORM public.account_fail('permission-denied', 'your gym still lists you: ask it to remove your account');
  END IF;
  IF NOT fresh THEN
    PERFORM public.account_fail('requires-recent-login', 'sign in with the password first');
  END IF;
  FOR device IN SELECT role_name FROM public.app_devices WHERE user_role = caller.role_name LOOP
    EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', device);
  END LOOP;
  UPDATE public.app_devices SET revoked_at = coalesce(revoked_at, now()) WHERE user_role = caller.role_name;
  EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', caller.role_name);
  UPDATE public.app_users SET deleted_at = now() WHERE role_name = caller.role_name;
END $$;
ALTER FUNCTION delete_my_account() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION delete_my_account() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION delete_my_account() TO "@db@_app";
