-- The network's server (`korvane-cloud serve`) is the desktops' only door: it logs in as "@db@_server" and
-- runs each call for one signed-in user, in a transaction of its own on a pooled connection, where it
--   SET LOCAL ROLE <the user's role>;                              -- the user's rights on every table
--   SELECT set_config('torvel.user_role', <the user's role>, true);  -- who the caller is, for the rules
-- Both end with the transaction, so nothing of one call's user survives into the next call on that
-- connection. The rules that know their caller by the role that logged in (session_user) take the setting
-- instead when the server logged in; users themselves never log in any more, so no one else can set it.
--
-- The server's role holds no right of its own on the tables (NOINHERIT: it has its users' rights only while
-- it acts for one of them), and is a member of every user's role so that it may take it.

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '@db@_server') THEN
    CREATE ROLE "@db@_server" NOLOGIN NOINHERIT;
  END IF;
END $$;
GRANT CONNECT ON DATABASE "@db@" TO "@db@_server";
GRANT USAGE ON SCHEMA public TO "@db@_server";

-- The server may act for every account there is.
DO $$
DECLARE
  user_role text;
BEGIN
  FOR user_role IN SELECT u.role_name FROM public.app_users u WHERE u.deleted_at IS NULL LOOP
    EXECUTE format('GRANT %I TO %I', user_role, '@db@_server');
  END LOOP;
END $$;

-- The role of the account a statement runs for: the role that logged in, or, on the server's connections,
-- the user it acts for in this transaction (none while it acts for nobody).
CREATE FUNCTION public.rls_caller_role() RETURNS text
  LANGUAGE sql STABLE SET search_path = pg_catalog, public AS $$
  SELECT CASE WHEN session_user::text = '@db@_server'
              THEN nullif(current_setting('torvel.user_role', true), '')
              ELSE session_user::text END
$$;

CREATE OR REPLACE FUNCTION rls_account(OUT uid text, OUT kind text, OUT gym text, OUT email text)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller constant text := public.rls_caller_role();
BEGIN
  SELECT u.uid, u.kind, u.tenant_id, u.email INTO uid, kind, gym, email FROM public.app_users u
   WHERE u.role_name = caller AND u.deleted_at IS NULL AND NOT u.disabled;
  IF NOT FOUND THEN
    SELECT u.uid, u.kind, u.tenant_id, u.email INTO uid, kind, gym, email
      FROM public.app_devices d JOIN public.app_users u ON u.role_name = d.user_role
     WHERE d.role_name = caller AND d.revoked_at IS NULL AND u.deleted_at IS NULL AND NOT u.disabled;
  END IF;
END $$;

-- On the server's connections `password_session` is false: the server checks passwords itself.
CREATE OR REPLACE FUNCTION public.account_caller(OUT account public.app_users, OUT password_session boolean)
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, public AS $$
DECLARE
  caller constant text := public.rls_caller_role();
BEGIN
  SELECT * INTO account FROM public.app_users u WHERE u.role_name = caller;
  password_session := FOUND AND session_user::text <> '@db@_server';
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

ALTER FUNCTION public.rls_caller_role() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION public.rls_caller_role() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.rls_caller_role() TO "@db@_app", "@db@_account_admin";
