-- after 041
-- Who may delete a file: whoever may write its name, and a gym's owner and coaches any file of their gym.
CREATE OR REPLACE FUNCTION rls_file_removable(p_path text, p_gym text) RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  me := public.rls_account();
  RETURN (me.kind IN ('owner', 'coach') AND p_gym = me.gym) OR public.rls_file_writable(p_path, p_gym);
END $$;
ALTER FUNCTION rls_file_removable(text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_file_removable(text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_file_removable(text,text) TO "@db@_app";
