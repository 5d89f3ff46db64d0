-- after 043
-- Every server remembers a session's account, and where the account stands, for a few seconds. What ends a
-- session or changes where an account stands is told to all of them at once, on the channel
-- 'server_accounts', whichever server or operator made the change: the account's role, or '*' when it may
-- concern many accounts (a gym suspended or let go on).
CREATE OR REPLACE FUNCTION public.server_tell_account(user_role text) RETURNS void
  LANGUAGE sql VOLATILE SET search_path = pg_catalog, public AS $$
  SELECT pg_notify('server_accounts', server_tell_account.user_role)
   WHERE server_tell_account.user_role IS NOT NULL $$;
ALTER FUNCTION server_tell_account(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION server_tell_account(text) FROM PUBLIC;
