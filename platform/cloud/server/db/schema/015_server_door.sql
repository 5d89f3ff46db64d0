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
