-- after 020
-- The same for the file stored at `p_path`, for its chunks.
CREATE OR REPLACE FUNCTION rls_file_path_writable(p_path text) RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT coalesce((SELECT public.rls_file_writable(f.path, f.gym) FROM public.files f WHERE f.path = p_path),
                  false) $$;
ALTER FUNCTION rls_file_path_writable(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_file_path_writable(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_file_path_writable(text) TO "@db@_app";
