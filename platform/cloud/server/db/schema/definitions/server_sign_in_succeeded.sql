-- after 016
-- A right password at sign-in: server_attempt_succeeded, the new `password_hash` kept when the server made
-- one (the account had only a SCRAM verifier, or a hash of weaker limits), and a session. An account whose
-- password the server holds can no longer log in to the database, nor can its device credentials.
CREATE OR REPLACE FUNCTION public.server_sign_in_succeeded(user_role text, address text, token_hash bytea, remember boolean,
                                                device_name text, password_hash text) RETURNS timestamptz
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  account public.app_users;
BEGIN
  SELECT * INTO account FROM public.app_users u
   WHERE u.role_name = server_sign_in_succeeded.user_role AND u.deleted_at IS NULL;
  IF NOT FOUND THEN
    PERFORM public.account_fail('user-not-found', 'there is no such account');
  END IF;
  PERFORM public.server_attempt_succeeded(account.role_name, address);
  IF password_hash IS NOT NULL THEN
    PERFORM public.server_store_password(account.role_name, password_hash);
  END IF;
  RETURN public.server_open_session(account.role_name, token_hash, remember, device_name);
END $$;
ALTER FUNCTION server_sign_in_succeeded(text,text,bytea,boolean,text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_sign_in_succeeded(text,text,bytea,boolean,text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_sign_in_succeeded(text,text,bytea,boolean,text,text) TO "@db@_server";
