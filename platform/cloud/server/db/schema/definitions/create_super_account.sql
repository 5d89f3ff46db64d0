-- after 040
-- The super administrator `korvane-cloud server init` makes gets a role named by a random id, as every other
-- account has since 022: his role was still named after a digest of his e-mail address, which anyone who can
-- see the roles' names could test an address against. Like every account's, his role logs in to nothing;
-- the verifier of his password is kept for the server, which checks it at his first sign-in and keeps its
-- own hash from then on. `role_name` is no longer read: it stays for the tools that still pass it.
CREATE OR REPLACE FUNCTION public.create_super_account(email text, role_name text, scram_verifier text)
  RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  new_uid text;
BEGIN
  PERFORM public.account_check_verifier(create_super_account.scram_verifier);
  new_uid := public.account_make(email, NULL, NULL, 'super', NULL, NULL);
  INSERT INTO public.app_credentials (role_name, scram_verifier)
    SELECT u.role_name, create_super_account.scram_verifier FROM public.app_users u WHERE u.uid = new_uid;
  RETURN new_uid;
END $$;
ALTER FUNCTION create_super_account(text,text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION create_super_account(text,text,text) FROM PUBLIC;
