-- after 041
-- Who may read a file, as in 020, and whoever may write its name (an upload over a file stored there
-- reads the stored row first).
CREATE OR REPLACE FUNCTION rls_file_readable(p_path text, p_gym text, p_uploaded_by text) RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  me := public.rls_account();
  RETURN CASE
    WHEN me.kind IS NULL THEN false
    WHEN me.kind = 'super' OR p_uploaded_by = public.rls_account_role() THEN true
    WHEN me.kind IN ('owner', 'coach') THEN p_gym = me.gym OR public.rls_file_writable(p_path, p_gym)
    WHEN me.kind = 'player' THEN coalesce(public.rls_player_file(p_path), false)
    ELSE false END;
END $$;
ALTER FUNCTION rls_file_readable(text,text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_file_readable(text,text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_file_readable(text,text,text) TO "@db@_app";
