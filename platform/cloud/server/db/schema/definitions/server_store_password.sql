-- after 016
-- Keeps `password_hash` as the account's only password: no verifier, no login of its role or of its device
-- credentials.
CREATE OR REPLACE FUNCTION public.server_store_password(user_role text, password_hash text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  device text;
BEGIN
  IF password_hash IS NULL OR password_hash !~ '^\$argon2id\$v=19\$m=[0-9]+,t=[0-9]+,p=[0-9]+\$[A-Za-z0-9+/]+\$[A-Za-z0-9+/]+$'
     OR length(password_hash) > 200 THEN
    PERFORM public.account_fail('invalid-argument', 'an Argon2id hash is expected, never a password');
  END IF;
  INSERT INTO public.app_credentials AS c (role_name, password_hash) VALUES (user_role, password_hash)
    ON CONFLICT (role_name) DO UPDATE SET password_hash = excluded.password_hash, scram_verifier = NULL;
  EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', user_role);
  FOR device IN SELECT d.role_name FROM public.app_devices d
                 WHERE d.user_role = server_store_password.user_role AND d.revoked_at IS NULL LOOP
    EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', device);
  END LOOP;
  UPDATE public.app_devices d SET revoked_at = now()
   WHERE d.user_role = server_store_password.user_role AND d.revoked_at IS NULL;
END $$;
ALTER FUNCTION server_store_password(text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_store_password(text,text) FROM PUBLIC;
