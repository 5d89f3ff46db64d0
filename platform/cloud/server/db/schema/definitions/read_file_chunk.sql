-- after 020
CREATE OR REPLACE FUNCTION read_file_chunk(p_path text, p_token text, p_n integer) RETURNS bytea
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$
DECLARE
  bytes bytea;
BEGIN
  -- The same answers as read_file_info, which checks the token.
  PERFORM public.read_file_info(p_path, p_token);
  SELECT c.data INTO bytes FROM public.file_chunks c WHERE c.path = p_path AND c.n = p_n;
  RETURN bytes;
END $$;
ALTER FUNCTION read_file_chunk(text,text,integer) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION read_file_chunk(text,text,integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION read_file_chunk(text,text,integer) TO "@db@_app";
