-- The project's own roles. Every user's login role is a member of "app", which may connect to this database
-- and use its public schema; "account_admin" owns the functions that make and remove accounts (it may create
-- roles, nothing else); "definer" owns the functions that must read past row security.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '@db@_app') THEN
    CREATE ROLE "@db@_app" NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '@db@_account_admin') THEN
    CREATE ROLE "@db@_account_admin" NOLOGIN CREATEROLE;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '@db@_definer') THEN
    CREATE ROLE "@db@_definer" NOLOGIN BYPASSRLS;
  END IF;
END $$;

REVOKE ALL ON DATABASE "@db@" FROM PUBLIC;
GRANT CONNECT ON DATABASE "@db@" TO "@db@_app";
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO "@db@_app", "@db@_account_admin", "@db@_definer";
