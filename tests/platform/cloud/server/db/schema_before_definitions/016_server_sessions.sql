-- Accounts on the network's server. Desktops sign in to the server (`korvane-cloud serve`), never to the
-- database: the server checks the password, issues a session token and acts for the account on its pooled
-- connections (015_server_door.sql). What the server needs for that lives here:
--
--   app_credentials          each account's password as an Argon2id hash the server made (libsodium's
--                            crypto_pwhash_str), or, for an account made before the server, the SCRAM verifier
--                            its login role had, until its next sign-in through the server stores a hash
--   server_sessions          the sessions the server issued: only the SHA-256 of each token, when it expires,
--                            whether it was revoked (sign-out, password change, deletion)
--   server_sign_in_failures  failed password checks counted per account and per client address, so that the
--                            server slows guessing whoever asks (a client of its own skips any desktop's back-off)
--
-- The tables belong to "@db@_account_admin" like the other account tables, and nobody else has a right on
-- them: the server's role calls the server_* functions below (SECURITY DEFINER, search_path pinned,
-- arguments checked) and holds no right on any table.
--
-- Legacy passwords. An account made while users logged in to the database directly has a login role whose
-- password is a SCRAM verifier in pg_authid, which only a superuser reads. Rather than a function that reads
-- pg_authid at sign-in (it would have to be owned by a superuser, or by a role given that right, and every
-- flaw in it or in what it calls would then run with a superuser's power), this change, which runs as the
-- superuser, copies each live account's verifier into app_credentials once; account_make and
-- change_my_password keep the copy current for accounts the direct path still makes or changes. A verifier
-- proves nothing but the password it was made from (it cannot be replayed as a password: the server
-- recomputes StoredKey from the typed password), it is never readable by users, and the first sign-in
-- through the server replaces it with an Argon2id hash, takes the role's LOGIN and password away and revokes
-- its device credentials: from then on the account's own password opens no database session.
--
-- Accounts the server makes are NOLOGIN roles from the start, with a hash and no password of PostgreSQL's.
-- Every account's role is granted to "@db@_server", which takes it with SET LOCAL ROLE per call.

CREATE TABLE public.app_credentials (
  role_name text PRIMARY KEY REFERENCES public.app_users (role_name) ON DELETE CASCADE,
  password_hash text CHECK (password_hash ~ '^\$argon2id\$'),
  scram_verifier text,
  CHECK (password_hash IS NOT NULL OR scram_verifier IS NOT NULL)
);

CREATE TABLE public.server_sessions (
  token_hash bytea PRIMARY KEY CHECK (length(token_hash) = 32),
  user_role text NOT NULL REFERENCES public.app_users (role_name) ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT now(),
  expires_at timestamptz NOT NULL,
  revoked_at timestamptz,
  remembered boolean NOT NULL,
  device_name text NOT NULL DEFAULT ''
);
CREATE INDEX server_sessions_user ON public.server_sessions (user_role);

-- subject: 'account:' || email_key, or 'address:' || the client's address.
CREATE TABLE public.server_sign_in_failures (
  subject text PRIMARY KEY,
  failures integer NOT NULL,
  last_failure timestamptz NOT NULL,
  blocked_until timestamptz
);

ALTER TABLE public.app_credentials OWNER TO "@db@_account_admin";
ALTER TABLE public.server_sessions OWNER TO "@db@_account_admin";
ALTER TABLE public.server_sign_in_failures OWNER TO "@db@_account_admin";
REVOKE ALL ON public.app_credentials, public.server_sessions, public.server_sign_in_failures FROM PUBLIC;

-- The verifiers of the accounts that exist now (see above). Run by the superuser that applies this change.
INSERT INTO public.app_credentials (role_name, scram_verifier)
SELECT u.role_name, a.rolpassword FROM public.app_users u JOIN pg_catalog.pg_authid a ON a.rolname = u.role_name
 WHERE u.deleted_at IS NULL AND a.rolpassword LIKE 'SCRAM-SHA-256$%';

-- The server may act for every account, including those the direct path made since 015.
DO $$
DECLARE
  user_role text;
BEGIN
  FOR user_role IN SELECT u.role_name FROM public.app_users u WHERE u.deleted_at IS NULL LOOP
    EXECUTE format('GRANT %I TO %I', user_role, '@db@_server');
  END LOOP;
END $$;

-- What makes accounts: a role for the server to take, and the verifier kept for the server's check. With no
-- verifier (the server's own calls) the role cannot log in at all.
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
  IF role_name IS DISTINCT FROM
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

-- ---------------------------------------------------------------------------------------------------------
-- Slowing failed sign-ins. Each attempt counts as a failure before the password is checked (the server
-- checks it outside any transaction), and a right password clears the account's count. An account waits
-- after kAccountFailures failures within the window, an address after kAddressFailures (many accounts
-- guessed from one place); each failure past the threshold doubles the wait, up to the longest. The
-- program's own back-off (five failures per e-mail) comes first for its users; these thresholds are the
-- wall for everyone else. A right password takes back only its own attempt from the address's count:
-- knowing one account's password must not buy more guesses at others, and a gym's desktops behind one
-- address sign in as often as they like.

CREATE FUNCTION public.server_sign_in_limits(OUT account_failures integer, OUT address_failures integer,
                                             OUT win interval, OUT first_wait interval, OUT longest_wait interval)
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$
  SELECT 10, 50, interval '15 minutes', interval '30 seconds', interval '15 minutes' $$;

-- Fails "too-many-requests" while `subject` waits, else counts a failure for it.
CREATE FUNCTION public.server_count_attempt(subject text, threshold integer) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  limits record;
  entry public.server_sign_in_failures;
  failures integer := 0;
  blocked timestamptz;
BEGIN
  SELECT * INTO limits FROM public.server_sign_in_limits();
  PERFORM pg_advisory_xact_lock(hashtextextended('server_sign_in:' || subject, 0));
  SELECT * INTO entry FROM public.server_sign_in_failures f WHERE f.subject = server_count_attempt.subject;
  IF FOUND AND entry.blocked_until > now() THEN
    PERFORM public.account_fail('too-many-requests', 'too many failed attempts; try again later');
  END IF;
  IF FOUND AND greatest(entry.last_failure, entry.blocked_until) > now() - limits.win THEN
    failures := entry.failures;
  END IF;
  failures := failures + 1;
  IF failures >= threshold THEN
    blocked := now() + least(limits.first_wait * (2 ^ least(failures - threshold, 16)), limits.longest_wait);
  END IF;
  INSERT INTO public.server_sign_in_failures AS f (subject, failures, last_failure, blocked_until)
    VALUES (subject, failures, now(), blocked)
    ON CONFLICT ON CONSTRAINT server_sign_in_failures_pkey DO UPDATE
      SET failures = excluded.failures, last_failure = excluded.last_failure,
          blocked_until = excluded.blocked_until;
END $$;

-- Counts an attempt at the password of the account with the e-mail `typed_email` from `address`, and
-- returns what checking it needs: no row for an unknown or deleted account.
CREATE FUNCTION public.server_sign_in_attempt(typed_email text, address text)
  RETURNS TABLE (role_name text, uid text, email text, kind text, tenant_id text, created_at timestamptz,
                 disabled boolean, password_hash text, scram_verifier text)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  limits record;
  key constant text := lower(btrim(typed_email));
BEGIN
  SELECT * INTO limits FROM public.server_sign_in_limits();
  IF key IS NULL OR length(key) NOT BETWEEN 1 AND 254 THEN
    PERFORM public.account_fail('invalid-email', 'the e-mail address is badly formatted');
  END IF;
  IF address IS NULL OR length(address) NOT BETWEEN 1 AND 100 THEN
    PERFORM public.account_fail('invalid-argument', 'the client address is missing');
  END IF;
  -- Old counts mean nothing any more (those another attempt holds go next time: no waiting on each other).
  DELETE FROM public.server_sign_in_failures f
   WHERE f.subject IN (SELECT g.subject FROM public.server_sign_in_failures g
                        WHERE greatest(g.last_failure, g.blocked_until) < now() - limits.win
                        FOR UPDATE SKIP LOCKED);
  PERFORM public.server_count_attempt('address:' || address, limits.address_failures);
  PERFORM public.server_count_attempt('account:' || key, limits.account_failures);
  RETURN QUERY
    SELECT u.role_name, u.uid, u.email, u.kind, u.tenant_id, u.created_at, u.disabled, c.password_hash,
           c.scram_verifier
      FROM public.app_users u LEFT JOIN public.app_credentials c ON c.role_name = u.role_name
     WHERE u.email_key = key AND u.deleted_at IS NULL;
END $$;

-- ---------------------------------------------------------------------------------------------------------
-- Sessions. A token is 256 random bits the server made; only its SHA-256 reaches the database. A session of
-- a desktop that stays signed in lasts 60 days, any other 12 hours.

CREATE FUNCTION public.server_check_token_hash(token_hash bytea) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  IF token_hash IS NULL OR length(token_hash) <> 32 THEN
    PERFORM public.account_fail('invalid-argument', 'a session is named by the SHA-256 of its token');
  END IF;
END $$;

-- A new session of the live account `user_role`; returns when it expires.
CREATE FUNCTION public.server_open_session(user_role text, token_hash bytea, remember boolean,
                                           device_name text) RETURNS timestamptz
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  expires timestamptz := now() + CASE WHEN remember THEN interval '60 days' ELSE interval '12 hours' END;
BEGIN
  PERFORM public.server_check_token_hash(token_hash);
  IF remember IS NULL OR device_name IS NULL OR length(device_name) > 200 THEN
    PERFORM public.account_fail('invalid-argument', 'a device name is at most 200 characters');
  END IF;
  IF NOT EXISTS (SELECT 1 FROM public.app_users u
                  WHERE u.role_name = server_open_session.user_role AND u.deleted_at IS NULL AND NOT u.disabled)
  THEN
    PERFORM public.account_fail('user-not-found', 'there is no such account');
  END IF;
  -- Sessions that ended long ago mean nothing any more.
  DELETE FROM public.server_sessions s
   WHERE s.user_role = server_open_session.user_role
     AND coalesce(s.revoked_at, s.expires_at) < now() - interval '1 day';
  INSERT INTO public.server_sessions (token_hash, user_role, expires_at, remembered, device_name)
    VALUES (token_hash, user_role, expires, remember, device_name);
  RETURN expires;
END $$;

-- A right password from `address` for the account `user_role`: its failures go, and the address's count
-- loses the attempt it was charged before the check (an address counts failures only).
CREATE FUNCTION public.server_attempt_succeeded(user_role text, address text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  DELETE FROM public.server_sign_in_failures f
   WHERE f.subject = (SELECT 'account:' || u.email_key FROM public.app_users u
                       WHERE u.role_name = server_attempt_succeeded.user_role);
  UPDATE public.server_sign_in_failures f SET failures = greatest(f.failures - 1, 0)
   WHERE f.subject = 'address:' || address;
END $$;

-- A right password at sign-in: server_attempt_succeeded, the new `password_hash` kept when the server made
-- one (the account had only a SCRAM verifier, or a hash of weaker limits), and a session. An account whose
-- password the server holds can no longer log in to the database, nor can its device credentials.
CREATE FUNCTION public.server_sign_in_succeeded(user_role text, address text, token_hash bytea, remember boolean,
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

-- Keeps `password_hash` as the account's only password: no verifier, no login of its role or of its device
-- credentials.
CREATE FUNCTION public.server_store_password(user_role text, password_hash text) RETURNS void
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

-- The account behind a live session: none when the session is unknown, expired or revoked, or its account
-- deleted. A disabled account's sessions live on (its user stays signed in, as on the other backends), but
-- the server refuses its calls "user-disabled".
CREATE FUNCTION public.server_session(token_hash bytea)
  RETURNS TABLE (role_name text, uid text, email text, kind text, tenant_id text, created_at timestamptz,
                 expires_at timestamptz, disabled boolean)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM public.server_check_token_hash(token_hash);
  RETURN QUERY
    SELECT u.role_name, u.uid, u.email, u.kind, u.tenant_id, u.created_at, s.expires_at, u.disabled
      FROM public.server_sessions s JOIN public.app_users u ON u.role_name = s.user_role
     WHERE s.token_hash = server_session.token_hash AND s.revoked_at IS NULL AND s.expires_at > now()
       AND u.deleted_at IS NULL;
END $$;

-- Signing out: the session ends. Returns its account's role, none when the session had ended already.
CREATE FUNCTION public.server_sign_out(token_hash bytea) RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  ended text;
BEGIN
  PERFORM public.server_check_token_hash(token_hash);
  UPDATE public.server_sessions s SET revoked_at = now()
   WHERE s.token_hash = server_sign_out.token_hash AND s.revoked_at IS NULL
  RETURNING s.user_role INTO ended;
  RETURN ended;
END $$;

-- ---------------------------------------------------------------------------------------------------------
-- What a signed-in user does to accounts, through the server. The server names the caller's role (it took
-- it from his session) and, where the rules ask for the password, says it checked it; the rules themselves
-- are those of 008_account_rules.sql, run as they run for everyone.

-- An account for someone else (who may make whom: create_account), holding `password_hash`.
CREATE FUNCTION public.server_create_account(caller_role text, email text, role_name text, password_hash text,
                                             kind text, tenant_id text) RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  new_uid text;
BEGIN
  PERFORM set_config('torvel.user_role', coalesce(caller_role, ''), true);
  new_uid := public.create_account(email, role_name, NULL, kind, tenant_id);
  PERFORM public.server_store_password(role_name, password_hash);
  RETURN new_uid;
END $$;

-- The super administrator ties an owner to his gym (set_owner_tenant).
CREATE FUNCTION public.server_set_owner_tenant(caller_role text, owner_uid text, tenant_id text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM set_config('torvel.user_role', coalesce(caller_role, ''), true);
  PERFORM public.set_owner_tenant(owner_uid, tenant_id);
END $$;

-- A new password for the caller, who gave the current one: every other session of his ends.
CREATE FUNCTION public.server_change_password(caller_role text, password_hash text, kept_session bytea)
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

-- The caller deletes his own account, after giving its password (delete_my_account's rules): every session
-- of his ends.
CREATE FUNCTION public.server_delete_account(caller_role text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM set_config('torvel.user_role', coalesce(caller_role, ''), true);
  PERFORM set_config('torvel.password_checked', coalesce(caller_role, ''), true);
  PERFORM public.delete_my_account();
  UPDATE public.server_sessions s SET revoked_at = now()
   WHERE s.user_role = caller_role AND s.revoked_at IS NULL;
END $$;

-- The super administrator's address, which desktops take from the server when its settings name none.
CREATE FUNCTION public.server_super_email() RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT u.email FROM public.app_users u WHERE u.kind = 'super' AND u.deleted_at IS NULL
   ORDER BY u.created_at LIMIT 1 $$;

DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('account_make', 'change_my_password', 'account_caller', 'server_sign_in_limits',
                                'server_count_attempt', 'server_sign_in_attempt', 'server_check_token_hash',
                                'server_open_session', 'server_attempt_succeeded', 'server_sign_in_succeeded',
                                'server_store_password',
                                'server_session', 'server_sign_out', 'server_create_account',
                                'server_set_owner_tenant', 'server_change_password', 'server_delete_account',
                                'server_super_email')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_account_admin');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
-- change_my_password stays the direct path's (granted to "@db@_app" in 003); what the server calls:
GRANT EXECUTE ON FUNCTION public.server_sign_in_attempt(text, text),
  public.server_attempt_succeeded(text, text), public.server_sign_in_succeeded(text, text, bytea, boolean, text, text),
  public.server_open_session(text, bytea, boolean, text), public.server_session(bytea),
  public.server_sign_out(bytea), public.server_create_account(text, text, text, text, text, text),
  public.server_set_owner_tenant(text, text, text), public.server_change_password(text, text, bytea),
  public.server_delete_account(text), public.server_super_email() TO "@db@_server";
