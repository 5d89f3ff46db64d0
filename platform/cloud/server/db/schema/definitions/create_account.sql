-- after 008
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
ALTER FUNCTION create_account(text,text,text,text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION create_account(text,text,text,text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION create_account(text,text,text,text,text) TO "@db@_app";
