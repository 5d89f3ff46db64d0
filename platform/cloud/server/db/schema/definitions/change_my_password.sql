-- after 016
CREATE OR REPLACE FUNCTION public.change_my_password(scram_verifier text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
  fresh boolean;
  me record;
BEGIN
  SELECT c.account, c.password_session INTO me FROM public.account_caller() c;
  caller := me.account;
  fresh := me.password_session;
  IF NOT fresh THEN
    PERFORM public.account_fail('requires-recent-login', 'sign in with the current password first');
  END IF;
  PERFORM public.account_check_verifier(scram_verifier);
  EXECUTE format('ALTER ROLE %I PASSWORD %L', caller.role_name, scram_verifier);
  INSERT INTO public.app_credentials AS c (role_name, scram_verifier) VALUES (caller.role_name, scram_verifier)
    ON CONFLICT (role_name) DO UPDATE SET scram_verifier = excluded.scram_verifier, password_hash = NULL;
END $$;
ALTER FUNCTION change_my_password(text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION change_my_password(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION change_my_password(text) TO "@db@_app";
