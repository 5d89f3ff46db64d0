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

GRANT SELECT ON public.docs, public.doc_deletes TO "@db@_definer";

-- Users see no list of the project's roles (each named after an e-mail address) nor who is connected: the
-- views that show them are for the project's own roles and the operator.
REVOKE SELECT ON pg_catalog.pg_roles, pg_catalog.pg_user, pg_catalog.pg_auth_members,
  pg_catalog.pg_stat_activity FROM PUBLIC;
-- Dropping revoked device credentials looks for the sessions that still use them.
GRANT SELECT ON pg_catalog.pg_stat_activity TO "@db@_account_admin";
