-- The server acts for a user by taking the rights every account has ("@db@_app") and naming the account in
-- torvel.user_role, the setting the rules know their caller by (015); it is no longer a member of each
-- account's own role. PostgreSQL works out all the roles a role belongs to on its first SET ROLE in a session,
-- and again after any role is made or dropped: with the server a member of 40,000 accounts' roles that took
-- half a minute of one core on each pooled connection, at every new account.
GRANT "@db@_app" TO "@db@_server";

DO $$
DECLARE
  user_role text;
BEGIN
  FOR user_role IN SELECT r.rolname
                     FROM pg_catalog.pg_auth_members m JOIN pg_catalog.pg_roles r ON r.oid = m.roleid
                    WHERE m.member = '@db@_server'::regrole
                      AND r.rolname IN (SELECT u.role_name FROM public.app_users u) LOOP
    EXECUTE format('REVOKE %I FROM %I', user_role, '@db@_server');
  END LOOP;
END $$;
