-- after 003
CREATE OR REPLACE FUNCTION public.account_fail(code text, reason text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = code || ': ' || reason;
END $$;
ALTER FUNCTION account_fail(text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION account_fail(text,text) FROM PUBLIC;
