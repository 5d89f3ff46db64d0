-- The super administrator `korvane-cloud server init` makes gets a role named by a random id, as every other
-- account has since 022: his role was still named after a digest of his e-mail address, which anyone who can
-- see the roles' names could test an address against. Like every account's, his role logs in to nothing;
-- the verifier of his password is kept for the server, which checks it at his first sign-in and keeps its
-- own hash from then on. `role_name` is no longer read: it stays for the tools that still pass it.

-- The roles still named after their account's address (the administrators made since 026 renamed the others)
-- are renamed to random ids, as 026 renamed them: with the account's row, its credentials, sessions and
-- devices (their references follow), the accounts it made, the files it uploaded, the push requests it
-- queued and the clicks it counted.
ALTER TABLE files DISABLE TRIGGER files_stamp;
DO $$
DECLARE
  old text;
  fresh text;
BEGIN
  FOR old IN SELECT u.role_name FROM public.app_users u
              WHERE u.role_name = '@db@_u_' || left(encode(sha256(convert_to(u.email_key, 'UTF8')), 'hex'), 40)
  LOOP
    fresh := public.account_random_role();
    RAISE NOTICE 'renaming the role of account % to a random id',
      (SELECT u.uid FROM public.app_users u WHERE u.role_name = old);
    EXECUTE format('ALTER ROLE %I RENAME TO %I', old, fresh);
    UPDATE public.app_users SET role_name = fresh WHERE role_name = old;
    UPDATE public.app_users SET created_by = fresh WHERE created_by = old;
    UPDATE public.files SET uploaded_by = fresh WHERE uploaded_by = old;
    UPDATE public.push_requests SET sender = fresh WHERE sender = old;
    UPDATE public.doc_ad_clicks SET clicker = fresh WHERE clicker = old;
  END LOOP;
END $$;
ALTER TABLE files ENABLE TRIGGER files_stamp;
