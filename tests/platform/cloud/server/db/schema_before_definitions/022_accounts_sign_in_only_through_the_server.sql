-- Accounts: at most account_session_limit() live sessions per account on the server; accounts the server
-- makes get a role named by a random id, so that no role name tells an e-mail address; and no account's role,
-- nor any device credential, logs in to the database any more: every account signs in through the server,
-- which keeps each password (app_credentials still holds the verifiers of accounts that have not signed in
-- through it yet, and the server checks those).

-- The most live sessions one account holds on the server: a new sign-in ends the oldest past it.
CREATE FUNCTION public.account_session_limit() RETURNS integer
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$ SELECT 20 $$;

CREATE OR REPLACE FUNCTION public.server_open_session(user_role text, token_hash bytea, remember boolean,
                                                      device_name text) RETURNS timestamptz
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  expires timestamptz := now() + CASE WHEN remember THEN interval '60 days' ELSE interval '12 hours' END;
BEGIN
  PERFORM public.server_check_token_hash(token_hash);
  IF remember IS NULL OR device_name IS NULL OR length(device_name) > 200 THEN
    PERFORM public.account_fail('invalid-argument', 'a device name is at most 200 characters');
  END IF;
  PERFORM 1 FROM public.app_users u
   WHERE u.role_name = server_open_session.user_role AND u.deleted_at IS NULL AND NOT u.disabled FOR UPDATE;
  IF NOT FOUND THEN
    PERFORM public.account_fail('user-not-found', 'there is no such account');
  END IF;
  -- Sessions that ended long ago mean nothing any more.
  DELETE FROM public.server_sessions s
   WHERE s.user_role = server_open_session.user_role
     AND coalesce(s.revoked_at, s.expires_at) < now() - interval '1 day';
  UPDATE public.server_sessions s SET revoked_at = now()
   WHERE s.token_hash IN (SELECT o.token_hash FROM public.server_sessions o
                           WHERE o.user_role = server_open_session.user_role AND o.revoked_at IS NULL
                             AND o.expires_at > now()
                           ORDER BY o.created_at DESC, o.token_hash
                           OFFSET public.account_session_limit() - 1);
  INSERT INTO public.server_sessions (token_hash, user_role, expires_at, remembered, device_name)
    VALUES (token_hash, user_role, expires, remember, device_name);
  RETURN expires;
END $$;

-- A role for an account the server makes, named by a random id: nothing in it tells the address.
CREATE FUNCTION public.account_random_role() RETURNS text
  LANGUAGE sql VOLATILE SET search_path = pg_catalog, public AS $$
  SELECT '@db@_u_' || left(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''), 40) $$;

-- As in 016, but an account with no verifier (made by the server, which keeps its password) gets a role
-- named by a random id, whatever name it was given.
CREATE OR REPLACE FUNCTION public.account_make(email text, role_name text, scram_verifier text, kind text,
                                               tenant_id text, created_by text) RETURNS text
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  key text;
  earlier public.app_users;
  new_uid text;
BEGIN
  IF email IS NULL OR email <> btrim(email) OR length(email) > 254
     OR email !~ '^[^@[:space:]]+@[^@[:space:].]+(\.[^@[:space:].]+)+$' THEN
    PERFORM public.account_fail('invalid-email', 'the e-mail address is badly formatted');
  END IF;
  key := lower(email);
  IF scram_verifier IS NULL THEN
    role_name := public.account_random_role();
  ELSIF role_name IS DISTINCT FROM
        '@db@_u_' || left(encode(sha256(convert_to(key, 'UTF8')), 'hex'), 40) THEN
    PERFORM public.account_fail('invalid-argument', 'the role name is not the one of this e-mail address');
  END IF;
  IF scram_verifier IS NOT NULL THEN
    PERFORM public.account_check_verifier(scram_verifier);
  END IF;
  IF tenant_id IS NOT NULL AND (length(tenant_id) NOT BETWEEN 1 AND 1500 OR strpos(tenant_id, '/') > 0) THEN
    PERFORM public.account_fail('invalid-argument', 'a gym id is a document id');
  END IF;

  SELECT * INTO earlier FROM public.app_users u WHERE u.email_key = key FOR UPDATE;
  IF FOUND AND earlier.deleted_at IS NULL THEN
    PERFORM public.account_fail('email-already-in-use',
                                'the e-mail address is already used by another account');
  ELSIF FOUND THEN
    -- Its user deleted that account: the address is free again.
    PERFORM public.account_drop_deleted(earlier.role_name);
  END IF;

  new_uid := translate(left(encode(sha256(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid())),
                                   'base64'), 28), '+/', '-_');
  BEGIN
    IF scram_verifier IS NULL THEN
      EXECUTE format('CREATE ROLE %I NOLOGIN IN ROLE %I', role_name, '@db@_app');
    ELSE
      EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I CONNECTION LIMIT %s', role_name,
                     scram_verifier, '@db@_app', public.account_connection_limit());
    END IF;
    INSERT INTO public.app_users (role_name, uid, email, email_key, kind, tenant_id, created_by)
      VALUES (role_name, new_uid, email, key, kind, tenant_id, created_by);
  EXCEPTION WHEN duplicate_object OR unique_violation THEN
    PERFORM public.account_fail('email-already-in-use',
                                'the e-mail address is already used by another account');
  END;
  EXECUTE format('GRANT %I TO %I', role_name, '@db@_server');
  IF scram_verifier IS NOT NULL THEN
    INSERT INTO public.app_credentials (role_name, scram_verifier) VALUES (role_name, scram_verifier);
  END IF;
  RETURN new_uid;
END $$;

-- An account for someone else, made by the server with its role named by a random id; returns the uid.
CREATE OR REPLACE FUNCTION public.server_create_account(caller_role text, email text, role_name text,
                                                        password_hash text, kind text, tenant_id text)
  RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  new_uid text;
  made text;
BEGIN
  PERFORM set_config('torvel.user_role', coalesce(caller_role, ''), true);
  new_uid := public.create_account(email, NULL, NULL, kind, tenant_id);
  SELECT u.role_name INTO made FROM public.app_users u WHERE u.uid = new_uid;
  PERFORM public.server_store_password(made, password_hash);
  RETURN new_uid;
END $$;

-- The role of the live account `uid`, for the server that just made it.
CREATE FUNCTION public.server_role_of(uid text) RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT u.role_name FROM public.app_users u WHERE u.uid = server_role_of.uid AND u.deleted_at IS NULL $$;

-- No account's role logs in to the database any more, nor does any device credential: every account signs
-- in through the server, which keeps each password (app_credentials holds the verifiers of accounts that have
-- not signed in through it yet).
DO $$
DECLARE
  role text;
BEGIN
  FOR role IN SELECT r.rolname FROM pg_roles r
               WHERE r.rolcanlogin
                 AND (r.rolname IN (SELECT u.role_name FROM public.app_users u)
                      OR r.rolname IN (SELECT d.role_name FROM public.app_devices d)) LOOP
    EXECUTE format('ALTER ROLE %I NOLOGIN', role);
  END LOOP;
  UPDATE public.app_devices SET revoked_at = coalesce(revoked_at, now());
END $$;

DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('account_session_limit', 'account_random_role', 'server_role_of')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_account_admin');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
GRANT EXECUTE ON FUNCTION public.server_role_of(text) TO "@db@_server";
