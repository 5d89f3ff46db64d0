-- Who may do what with accounts, decided here whatever a client asks.
--
-- Making accounts: the super administrator makes gym owners and ties them to their gyms; an owner makes
-- coaches of his gym; a coach makes players of his gym. The caller's kind and gym are the ones this server
-- holds for his account and its documents (account_staff_gym), never ones he names: a gym he names must be
-- his own, and a coach frozen or moved out of his gym makes nobody. Nobody makes a super
-- administrator through these functions (the operator does, with `korvane-cloud server init`), and none of
-- them changes anyone's kind or gym except the super administrator tying an owner to a gym.
--
-- Deleting accounts: a sign-in account is deleted by its own user only, after logging in with its password.
-- Deleting a coach or a player (and a whole gym) removes their documents and leaves their sign-in accounts;
-- such an account, once it signs in and finds no document of its own, deletes itself. A player deletes his
-- own account; an owner or a coach only once no gym lists him (account_listed_by_gym). The super
-- administrator's account is never deleted: the network would be left without one.
--
-- No user may change another's role (password, login, membership) directly either: user roles hold no
-- CREATEROLE, and the account tables and the functions that drop roles are not theirs. PostgreSQL does let
-- every role set its own password with ALTER ROLE, which a session of a device credential (acting as its
-- user's role) could do without the current password; the program changes passwords through
-- change_my_password only.
--
-- A refused right fails "permission-denied".
--
-- Failed sign-ins. PostgreSQL checks passwords before any function of ours runs, so a client that skips the
-- program's back-off can only be slowed by the server's authentication itself. A function the program
-- called before each password login would be skipped by exactly that client, and opening logins only after
-- such a call would need a login that anybody may use, from which PostgreSQL shows every role name. So the
-- server loads the `auth_delay` module: every failed authentication holds its connection for
-- `auth_delay.milliseconds` before answering, for an unknown role as for a wrong password. Guessing is then
-- bound to max_connections attempts per delay, whatever the client does (a delay ends early only when the
-- waiting process is signalled, as databases being made or dropped on the server do). The operator sets, in
-- postgresql.conf:
--   shared_preload_libraries = 'auth_delay'
--   auth_delay.milliseconds = 1000
-- and `korvane-cloud server migrate` warns while no delay is in force (account_sign_in_delay below).
--
-- Telling whether an e-mail has an account. Without signing in there is only the login: PostgreSQL answers
-- an unknown role, a wrong password, and a deleted or revoked credential (its password removed) with the
-- same message after the same exchange and the same delay. Signed-in users cannot list the project's roles
-- from the catalogue views of this database (below). The role name itself is still visible to a signed-in
-- user who guesses an address (PostgreSQL resolves role names for everyone), and a gym's staff making an
-- account learns "email-already-in-use", as the screens need.

-- Whether the document at `path` was deleted and not made again.
CREATE FUNCTION public.account_doc_removed(path text) RETURNS boolean
  LANGUAGE sql STABLE SET search_path = pg_catalog, public AS $$
  SELECT NOT EXISTS (SELECT 1 FROM public.docs d WHERE d.path = account_doc_removed.path)
         AND EXISTS (SELECT 1 FROM public.doc_deletes x WHERE x.path = account_doc_removed.path) $$;

-- The gym a staff account acts for, as the server's records and documents say; none when the documents
-- took it away. An owner's gym is the one the super administrator tied him to, while its document exists;
-- otherwise the gym whose document names his address, as the sign-in recognises owners (the gym form makes
-- the owner's account first, then that document). A coach's gym is the one he was made for, while his
-- staff record does not say otherwise: a record that is frozen, of another role or of another gym takes
-- his rights away, and so does a record that was deleted (the coach was moved out); a record not written
-- yet (the owner's form writes it just after the account) does not.
CREATE FUNCTION public.account_staff_gym(uid text, kind text, email_key text, recorded_gym text)
  RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  gym text;
  staff jsonb;
BEGIN
  IF kind = 'owner' THEN
    IF recorded_gym IS NOT NULL AND NOT public.account_doc_removed('tenants/' || recorded_gym) THEN
      RETURN recorded_gym;
    END IF;
    SELECT d.id INTO gym FROM public.docs d
     WHERE d.parent = 'tenants' AND lower(d.f_email) = account_staff_gym.email_key
     ORDER BY d.create_time, d.id LIMIT 1;
    RETURN gym;
  ELSIF kind = 'coach' THEN
    SELECT d.data INTO staff FROM public.docs d WHERE d.path = 'users/' || uid;
    IF NOT FOUND THEN
      RETURN CASE WHEN public.account_doc_removed('users/' || uid) THEN NULL ELSE recorded_gym END;
    END IF;
    IF staff -> 'isActive' = 'false'::jsonb OR staff ->> 'role' IS DISTINCT FROM 'coach'
       OR staff ->> 'tenantId' IS DISTINCT FROM recorded_gym THEN
      RETURN NULL;
    END IF;
    RETURN recorded_gym;
  END IF;
  RETURN recorded_gym;
END $$;
-- Whether a gym still lists this staff account: an owner named by a gym's document or tied to a gym that
-- exists, a coach with a staff record. Such an account is not its user's to delete; the gym removes the
-- record (the screens say so to a coach), after which the account deletes itself on its next sign-in.
CREATE FUNCTION public.account_listed_by_gym(uid text, kind text, email_key text, recorded_gym text)
  RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT CASE kind
    WHEN 'owner' THEN
      EXISTS (SELECT 1 FROM public.docs d
               WHERE d.parent = 'tenants' AND lower(d.f_email) = account_listed_by_gym.email_key)
      OR EXISTS (SELECT 1 FROM public.docs d WHERE d.path = 'tenants/' || recorded_gym)
    WHEN 'coach' THEN EXISTS (SELECT 1 FROM public.docs d WHERE d.path = 'users/' || uid)
    ELSE false END $$;

GRANT SELECT ON public.docs, public.doc_deletes TO "@db@_definer";
DO $$
DECLARE
  f text;
BEGIN
  FOREACH f IN ARRAY ARRAY['public.account_doc_removed(text)', 'public.account_staff_gym(text, text, text, text)',
                           'public.account_listed_by_gym(text, text, text, text)'] LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
    EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', f, '@db@_account_admin');
  END LOOP;
END $$;

CREATE OR REPLACE FUNCTION public.create_account(email text, role_name text, scram_verifier text, kind text,
                                                 tenant_id text) RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
  tenant text := tenant_id;
  own_gym text;
BEGIN
  caller := (public.account_caller()).account;
  -- IS NOT TRUE: a null kind compares as null, which must refuse as well.
  IF ((caller.kind = 'super' AND kind = 'owner') OR (caller.kind = 'owner' AND kind = 'coach')
      OR (caller.kind = 'coach' AND kind = 'player')) IS NOT TRUE THEN
    PERFORM public.account_fail('permission-denied',
                                format('a %s account cannot create a %s account', caller.kind,
                                       coalesce(kind, 'null')));
  END IF;
  IF caller.kind <> 'super' THEN
    own_gym := public.account_staff_gym(caller.uid, caller.kind, caller.email_key, caller.tenant_id);
    IF own_gym IS NULL THEN
      PERFORM public.account_fail('permission-denied', 'your account acts for no gym');
    END IF;
    IF tenant IS NOT NULL AND tenant <> own_gym THEN
      PERFORM public.account_fail('permission-denied', 'accounts can only be made for your own gym');
    END IF;
    tenant := own_gym;
  END IF;
  RETURN public.account_make(email, role_name, scram_verifier, kind, tenant, caller.role_name);
END $$;

CREATE OR REPLACE FUNCTION public.set_owner_tenant(owner_uid text, tenant_id text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller public.app_users;
BEGIN
  caller := (public.account_caller()).account;
  IF caller.kind <> 'super' THEN
    PERFORM public.account_fail('permission-denied', 'only the super administrator assigns gyms');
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

CREATE OR REPLACE FUNCTION public.delete_my_account() RETURNS void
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
  IF caller.kind = 'super' THEN
    PERFORM public.account_fail('permission-denied', 'the super administrator''s account is not deleted');
  END IF;
  IF public.account_listed_by_gym(caller.uid, caller.kind, caller.email_key, caller.tenant_id) THEN
    PERFORM public.account_fail('permission-denied', 'your gym still lists you: ask it to remove your account');
  END IF;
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

-- The delay, in milliseconds, the server adds to every failed authentication; 0 when it adds none.
CREATE FUNCTION public.account_sign_in_delay() RETURNS integer
  LANGUAGE sql STABLE SET search_path = pg_catalog, public AS $$
  SELECT CASE WHEN 'auth_delay' = ANY (string_to_array(replace(current_setting('shared_preload_libraries'),
                                                               ' ', ''), ','))
              THEN coalesce((SELECT s.setting::integer FROM pg_settings s
                              WHERE s.name = 'auth_delay.milliseconds'), 0)
              ELSE 0 END $$;
REVOKE ALL ON FUNCTION public.account_sign_in_delay() FROM PUBLIC;

-- Users see no list of the project's roles (each named after an e-mail address) nor who is connected: the
-- views that show them are for the project's own roles and the operator.
REVOKE SELECT ON pg_catalog.pg_roles, pg_catalog.pg_user, pg_catalog.pg_auth_members,
  pg_catalog.pg_stat_activity FROM PUBLIC;
-- Dropping revoked device credentials looks for the sessions that still use them.
GRANT SELECT ON pg_catalog.pg_stat_activity TO "@db@_account_admin";
