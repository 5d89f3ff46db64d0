-- Accounts: at most account_session_limit() live sessions per account on the server; accounts the server
-- makes get a role named by a random id, so that no role name tells an e-mail address; and no account's role,
-- nor any device credential, logs in to the database any more: every account signs in through the server,
-- which keeps each password (app_credentials still holds the verifiers of accounts that have not signed in
-- through it yet, and the server checks those).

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
