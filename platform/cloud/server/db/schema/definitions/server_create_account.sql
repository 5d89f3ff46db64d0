-- after 022
-- An account for someone else, made by the server with its role named by a random id; returns the uid.
CREATE OR REPLACE FUNCTION public.server_create_account(caller_role text, email text, role_name text,
                                                        password_hash text, kind text, tenant_id text)
  RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  new_uid text;
  made text;
BEGIN
  PERFORM set_config('torvel.user_role', coalesce(caller_role, ''), true);
  new_uid := public.create_account(email, NULL, NULL, kind, tenant_id);
  SELECT u.role_name INTO made FROM public.app_users u WHERE u.uid = new_uid;
  PERFORM public.server_store_password(made, password_hash);
  RETURN new_uid;
END $$;
ALTER FUNCTION server_create_account(text,text,text,text,text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_create_account(text,text,text,text,text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_create_account(text,text,text,text,text,text) TO "@db@_server";
