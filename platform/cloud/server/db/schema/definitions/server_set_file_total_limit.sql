-- after 025
-- The server writes its setting when it starts.
CREATE OR REPLACE FUNCTION server_set_file_total_limit(bytes bigint) RETURNS void
  LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  UPDATE public.file_total_limit SET bytes = server_set_file_total_limit.bytes $$;
ALTER FUNCTION server_set_file_total_limit(bigint) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION server_set_file_total_limit(bigint) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_set_file_total_limit(bigint) TO "@db@_server";
