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

-- As in 022, without making the server a member of the new account's role.
CREATE OR REPLACE FUNCTION public.account_make(email text, role_name text, scram_verifier text, kind text,
                                               tenant_id text, created_by text) RETURNS text
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  key text;
  earlier public.app_users;
  new_uid text;
BEGIN
  IF email IS NULL OR email <> btrim(email) OR length(email) > 254
     OR email !~ '^[^@[:space:]]+@[^@[:space:].]+(\.[^@[:space:].]+)+$' THEN
    PERFORM public.account_fail('invalid-email', 'the e-mail address is badly formatted');
  END IF;
  key := lower(email);
  IF scram_verifier IS NULL THEN
    role_name := public.account_random_role();
  ELSIF role_name IS DISTINCT FROM
        '@db@_u_' || left(encode(sha256(convert_to(key, 'UTF8')), 'hex'), 40) THEN
    PERFORM public.account_fail('invalid-argument', 'the role name is not the one of this e-mail address');
  END IF;
  IF scram_verifier IS NOT NULL THEN
    PERFORM public.account_check_verifier(scram_verifier);
  END IF;
  IF tenant_id IS NOT NULL AND (length(tenant_id) NOT BETWEEN 1 AND 1500 OR strpos(tenant_id, '/') > 0) THEN
    PERFORM public.account_fail('invalid-argument', 'a gym id is a document id');
  END IF;

  SELECT * INTO earlier FROM public.app_users u WHERE u.email_key = key FOR UPDATE;
  IF FOUND AND earlier.deleted_at IS NULL THEN
    PERFORM public.account_fail('email-already-in-use',
                                'the e-mail address is already used by another account');
  ELSIF FOUND THEN
    -- Its user deleted that account: the address is free again.
    PERFORM public.account_drop_deleted(earlier.role_name);
  END IF;

  new_uid := translate(left(encode(sha256(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid())),
                                   'base64'), 28), '+/', '-_');
  BEGIN
    IF scram_verifier IS NULL THEN
      EXECUTE format('CREATE ROLE %I NOLOGIN IN ROLE %I', role_name, '@db@_app');
    ELSE
      EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I CONNECTION LIMIT %s', role_name,
                     scram_verifier, '@db@_app', public.account_connection_limit());
    END IF;
    INSERT INTO public.app_users (role_name, uid, email, email_key, kind, tenant_id, created_by)
      VALUES (role_name, new_uid, email, key, kind, tenant_id, created_by);
  EXCEPTION WHEN duplicate_object OR unique_violation THEN
    PERFORM public.account_fail('email-already-in-use',
                                'the e-mail address is already used by another account');
  END;
  IF scram_verifier IS NOT NULL THEN
    INSERT INTO public.app_credentials (role_name, scram_verifier) VALUES (role_name, scram_verifier);
  END IF;
  RETURN new_uid;
END $$;

-- The newest change there is, whoever may read it: where a new reader starts following. A reader's own
-- newest change read under the rules walked back through every newer change he may not see (three quarters
-- of a second with 200,000 documents). The number tells no more than every live announcement carries.
CREATE OR REPLACE FUNCTION public.doc_latest_change() RETURNS bigint
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT greatest((SELECT coalesce(max(d.rev), 0) FROM public.docs d),
                  (SELECT coalesce(max(x.rev), 0) FROM public.doc_deletes x)) $$;
ALTER FUNCTION public.doc_latest_change() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION public.doc_latest_change() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.doc_latest_change() TO "@db@_app";
