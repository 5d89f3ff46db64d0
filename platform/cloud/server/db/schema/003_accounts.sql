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
