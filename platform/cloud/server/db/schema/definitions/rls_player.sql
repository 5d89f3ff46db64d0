-- after 019
CREATE OR REPLACE FUNCTION rls_player() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  me := public.rls_account();
  IF me.kind IS DISTINCT FROM 'player' THEN
    RETURN NULL;
  END IF;
  RETURN public.account_player_document(me.email, me.gym);
END $$;
ALTER FUNCTION rls_player() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_player() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_player() TO "@db@_app";
