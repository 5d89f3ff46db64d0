-- after 030
-- A right password takes back its own attempt from its address's count (016). The count is read and written
-- again under an advisory lock per subject, and the taking back did not take that lock: a taking back that
-- landed between another attempt's read and write was lost. Desktops that sign in side by side from one
-- address (a gym behind one router) lost so many that the address was held back as though it guessed.
CREATE OR REPLACE FUNCTION public.server_attempt_succeeded(user_role text, address text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  DELETE FROM public.server_sign_in_failures f
   WHERE f.subject = (SELECT 'account:' || u.email_key FROM public.app_users u
                       WHERE u.role_name = server_attempt_succeeded.user_role);
  PERFORM pg_advisory_xact_lock(hashtextextended('server_sign_in:address:' || address, 0));
  UPDATE public.server_sign_in_failures f SET failures = greatest(f.failures - 1, 0)
   WHERE f.subject = 'address:' || address;
END $$;
ALTER FUNCTION server_attempt_succeeded(text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_attempt_succeeded(text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_attempt_succeeded(text,text) TO "@db@_server";
