-- The roles of accounts made before the server named them at random still carried a digest of the e-mail
-- address, unsalted: anyone who could see a role's name could test an address against it. Each is renamed to
-- a random id as the server names new ones. The server and the rules find an account's role through
-- app_users; every other place that keeps a role's name follows it here: the account's credentials, sessions
-- and devices (by their references, which now follow a renamed account), the accounts it made, the files it
-- uploaded, the push requests it queued and the clicks it counted. A renamed role keeps its rights and its
-- memberships, the server's grant included.

DO $$
DECLARE
  ref record;
BEGIN
  FOR ref IN SELECT c.conname, c.conrelid::regclass::text AS holder, pg_get_constraintdef(c.oid) AS definition
               FROM pg_constraint c
              WHERE c.contype = 'f' AND c.confrelid = 'public.app_users'::regclass AND c.confupdtype <> 'c' LOOP
    EXECUTE format('ALTER TABLE %s DROP CONSTRAINT %I, ADD CONSTRAINT %I %s ON UPDATE CASCADE', ref.holder,
                   ref.conname, ref.conname, ref.definition);
  END LOOP;
END $$;

-- What the uploader of a file is may not be changed by its writers (files_stamp); this renaming alone does.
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
