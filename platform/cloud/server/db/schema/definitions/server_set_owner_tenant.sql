-- after 016
-- The super administrator ties an owner to his gym (set_owner_tenant).
CREATE OR REPLACE FUNCTION public.server_set_owner_tenant(caller_role text, owner_uid text, tenant_id text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM set_config('torvel.user_role', coalesce(caller_role, ''), true);
  PERFORM public.set_owner_tenant(owner_uid, tenant_id);
END $$;
ALTER FUNCTION server_set_owner_tenant(text,text,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_set_owner_tenant(text,text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_set_owner_tenant(text,text,text) TO "@db@_server";
