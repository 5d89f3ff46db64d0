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
