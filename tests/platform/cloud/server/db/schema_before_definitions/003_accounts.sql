-- Accounts. Every user is a login role "@db@_u_<first 40 hex digits of sha256(lowercased trimmed e-mail)>",
-- a member of "@db@_app", whose password is a SCRAM verifier the client computed: no clear password ever
-- reaches the server. A program that stays signed in holds a device credential instead of the password: a
-- login role "@db@_d_<40 random hex digits>" that is a member of its user's role and takes it with SET ROLE.
--
-- The tables belong to "@db@_account_admin"; besides it only "@db@_definer" reads them. Users go through
-- the functions below, which run as the owner with a pinned search_path and check every argument. A
-- function knows its caller by session_user, the role that logged in, which a user cannot change: a device
-- credential stands for its user, except where the function asks for a sign-in with the password (a
-- recent login).
--
-- Failures the client reports by name are raised with SQLSTATE TV000 and a message "<code>: <reason>".

CREATE TABLE public.app_users (
  role_name text PRIMARY KEY,
  uid text NOT NULL UNIQUE,
  email text NOT NULL,                      -- trimmed, as typed
  email_key text NOT NULL UNIQUE,           -- lowercased: what the role name is made from
  kind text NOT NULL CHECK (kind IN ('super', 'owner', 'coach', 'player')),
  tenant_id text,                           -- the gym; none for the super administrator
  created_by text,                          -- the creator's role; none for the first super administrator
  created_at timestamptz NOT NULL DEFAULT now(),
  disabled boolean NOT NULL DEFAULT false,
  deleted_at timestamptz                    -- deleted by its user: no login; the role is dropped later
);
CREATE INDEX app_users_tenant ON public.app_users (tenant_id, kind);

CREATE TABLE public.app_devices (
  role_name text PRIMARY KEY,
  user_role text NOT NULL REFERENCES public.app_users (role_name) ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT now(),
  revoked_at timestamptz                    -- no login any more; dropped once no session uses it
);
CREATE INDEX app_devices_user ON public.app_devices (user_role);

ALTER TABLE public.app_users OWNER TO "@db@_account_admin";
ALTER TABLE public.app_devices OWNER TO "@db@_account_admin";
REVOKE ALL ON public.app_users, public.app_devices FROM PUBLIC;
-- Row security (a later change) reads who is who through functions owned by the definer role.
GRANT SELECT ON public.app_users, public.app_devices TO "@db@_definer";

-- The most login sessions one role may hold, and the most device credentials one user keeps.
CREATE FUNCTION public.account_connection_limit() RETURNS integer
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$ SELECT 8 $$;
CREATE FUNCTION public.account_device_limit() RETURNS integer
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$ SELECT 20 $$;

CREATE FUNCTION public.account_fail(code text, reason text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = code || ': ' || reason;
END $$;

-- A SCRAM-SHA-256 verifier as libpq makes it: "SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>".
CREATE FUNCTION public.account_check_verifier(verifier text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  IF verifier IS NULL
     OR verifier !~ '^SCRAM-SHA-256\$[0-9]{4,7}:[A-Za-z0-9+/]+=*\$[A-Za-z0-9+/]+=*:[A-Za-z0-9+/]+=*$' THEN
    PERFORM public.account_fail('invalid-argument', 'a SCRAM-SHA-256 verifier is expected, never a password');
  END IF;
END $$;

-- The caller's account: the user who logged in, or the user of the device credential that logged in.
-- `password_session` is true when the user logged in with the password itself.
CREATE FUNCTION public.account_caller(OUT account public.app_users, OUT password_session boolean)
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, public AS $$
BEGIN
  SELECT * INTO account FROM public.app_users u WHERE u.role_name = session_user;
  password_session := FOUND;
  IF NOT FOUND THEN
    SELECT u.* INTO account FROM public.app_devices d JOIN public.app_users u ON u.role_name = d.user_role
      WHERE d.role_name = session_user AND d.revoked_at IS NULL;
  END IF;
  IF account.role_name IS NULL OR account.deleted_at IS NOT NULL THEN
    PERFORM public.account_fail('user-not-found', 'no account signed in on this connection');
  END IF;
  IF account.disabled THEN
    PERFORM public.account_fail('user-disabled', 'this account has been disabled');
  END IF;
END $$;

-- Drops the roles of an account its user deleted, with its device credentials, and forgets it.
CREATE FUNCTION public.account_drop_deleted(user_role text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  device text;
BEGIN
  FOR device IN SELECT role_name FROM public.app_devices WHERE app_devices.user_role = account_drop_deleted.user_role
  LOOP
    EXECUTE format('DROP ROLE IF EXISTS %I', device);
  END LOOP;
  DELETE FROM public.app_users WHERE role_name = user_role;  -- its devices go with it
  EXECUTE format('DROP ROLE IF EXISTS %I', user_role);
END $$;

-- Drops the revoked device credentials of `user_role` that no session uses any more.
CREATE FUNCTION public.account_drop_revoked_devices(user_role text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  device text;
BEGIN
  FOR device IN
    SELECT d.role_name FROM public.app_devices d
     WHERE d.user_role = account_drop_revoked_devices.user_role AND d.revoked_at IS NOT NULL
       AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.usename = d.role_name)
  LOOP
    EXECUTE format('DROP ROLE IF EXISTS %I', device);
    DELETE FROM public.app_devices WHERE role_name = device;
  END LOOP;
END $$;

-- Makes the login role and the row of a new account after checking its arguments; returns its uid.
CREATE FUNCTION public.account_make(email text, role_name text, scram_verifier text, kind text,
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
  IF role_name IS DISTINCT FROM
     '@db@_u_' || left(encode(sha256(convert_to(key, 'UTF8')), 'hex'), 40) THEN
    PERFORM public.account_fail('invalid-argument', 'the role name is not the one of this e-mail address');
  END IF;
  PERFORM public.account_check_verifier(scram_verifier);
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
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I CONNECTION LIMIT %s', role_name,
                   scram_verifier, '@db@_app', public.account_connection_limit());
    INSERT INTO public.app_users (role_name, uid, email, email_key, kind, tenant_id, created_by)
      VALUES (role_name, new_uid, email, key, kind, tenant_id, created_by);
  EXCEPTION WHEN duplicate_object OR unique_violation THEN
    PERFORM public.account_fail('email-already-in-use',
                                'the e-mail address is already used by another account');
  END;
  RETURN new_uid;
END $$;

-- An account for someone else. Who may make whom: the super administrator makes gym owners, an owner makes
-- coaches of his gym, a coach makes players of his gym. `tenant_id` may be left out by an owner or a coach
-- (it is theirs); the super administrator may give the new owner's gym, or set it later.
CREATE FUNCTION public.create_account(email text, role_name text, scram_verifier text, kind text,
                                      tenant_id text) RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
  tenant text := tenant_id;
BEGIN
  caller := (public.account_caller()).account;
  -- IS NOT TRUE: a null kind compares as null, which must refuse as well.
  IF ((caller.kind = 'super' AND kind = 'owner') OR (caller.kind = 'owner' AND kind = 'coach')
      OR (caller.kind = 'coach' AND kind = 'player')) IS NOT TRUE THEN
    PERFORM public.account_fail('operation-not-allowed',
                                format('a %s account cannot create a %s account', caller.kind,
                                       coalesce(kind, 'null')));
  END IF;
  IF caller.kind <> 'super' THEN
    IF caller.tenant_id IS NULL THEN
      PERFORM public.account_fail('operation-not-allowed', 'your account belongs to no gym');
    END IF;
    IF tenant IS NOT NULL AND tenant <> caller.tenant_id THEN
      PERFORM public.account_fail('operation-not-allowed', 'accounts can only be made for your own gym');
    END IF;
    tenant := caller.tenant_id;
  END IF;
  RETURN public.account_make(email, role_name, scram_verifier, kind, tenant, caller.role_name);
END $$;

-- The first super administrator, made by the operator (`korvane-cloud server init`) as the superuser: no
-- user may run it.
CREATE FUNCTION public.create_super_account(email text, role_name text, scram_verifier text) RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN public.account_make(email, role_name, scram_verifier, 'super', NULL, NULL);
END $$;

-- The super administrator ties an owner's account to his gym (the gym form makes the account first).
CREATE FUNCTION public.set_owner_tenant(owner_uid text, tenant_id text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
BEGIN
  caller := (public.account_caller()).account;
  IF caller.kind <> 'super' THEN
    PERFORM public.account_fail('operation-not-allowed', 'only the super administrator assigns gyms');
  END IF;
  IF tenant_id IS NULL OR length(tenant_id) NOT BETWEEN 1 AND 1500 OR strpos(tenant_id, '/') > 0 THEN
    PERFORM public.account_fail('invalid-argument', 'a gym id is a document id');
  END IF;
  UPDATE public.app_users u SET tenant_id = set_owner_tenant.tenant_id
   WHERE u.uid = owner_uid AND u.kind = 'owner' AND u.deleted_at IS NULL;
  IF NOT FOUND THEN
    PERFORM public.account_fail('user-not-found', 'no gym owner has this id');
  END IF;
END $$;

-- The caller's own account.
CREATE FUNCTION public.my_account()
  RETURNS TABLE (uid text, email text, kind text, tenant_id text, created_at timestamptz, disabled boolean)
  LANGUAGE plpgsql SECURITY DEFINER STABLE SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
BEGIN
  caller := (public.account_caller()).account;
  RETURN QUERY SELECT caller.uid, caller.email, caller.kind, caller.tenant_id, caller.created_at,
                      caller.disabled;
END $$;

-- A new password for the caller, who logged in with the current one (a recent login).
CREATE FUNCTION public.change_my_password(scram_verifier text) RETURNS void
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
END $$;

-- The caller deletes his own account, after logging in with its password: neither the account nor any of
-- its device credentials can log in again, and the e-mail address is free for a new account.
CREATE FUNCTION public.delete_my_account() RETURNS void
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

-- A device credential for the caller, who logged in with the password.
CREATE FUNCTION public.add_device_credential(device_role text, scram_verifier text) RETURNS void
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

-- Revokes one of the caller's device credentials (signing out): it cannot log in again. It is dropped once
-- no session uses it, which is at once unless the caller removes the credential he is connected with.
CREATE FUNCTION public.remove_device_credential(device_role text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
BEGIN
  caller := (public.account_caller()).account;
  IF NOT EXISTS (SELECT 1 FROM public.app_devices d
                  WHERE d.role_name = device_role AND d.user_role = caller.role_name) THEN
    PERFORM public.account_fail('invalid-argument', 'no device credential of yours has this name');
  END IF;
  EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', device_role);
  UPDATE public.app_devices d SET revoked_at = coalesce(d.revoked_at, now()) WHERE d.role_name = device_role;
  PERFORM public.account_drop_revoked_devices(caller.role_name);
END $$;

DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('account_connection_limit', 'account_device_limit', 'account_fail',
                                'account_check_verifier', 'account_caller', 'account_drop_deleted',
                                'account_drop_revoked_devices', 'account_make', 'create_account',
                                'create_super_account', 'set_owner_tenant', 'my_account',
                                'change_my_password', 'delete_my_account', 'add_device_credential',
                                'remove_device_credential')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_account_admin');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
GRANT EXECUTE ON FUNCTION public.create_account(text, text, text, text, text), public.set_owner_tenant(text, text),
  public.my_account(), public.change_my_password(text), public.delete_my_account(),
  public.add_device_credential(text, text), public.remove_device_credential(text) TO "@db@_app";
