-- after 020
-- A download address's token opens its object to whoever holds it; a wrong token is refused as such only to
-- someone who may read the object anyway, and to anyone else answered as if there were no object.
CREATE OR REPLACE FUNCTION read_file_info(p_path text, p_token text,
                                          OUT size bigint, OUT content_type text, OUT version bigint,
                                          OUT chunks integer)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$
DECLARE
  stored public.files;
BEGIN
  SELECT * INTO stored FROM public.files f WHERE f.path = p_path;
  IF FOUND AND (p_token IS NULL
                OR sha256(convert_to(p_token, 'UTF8')) <> sha256(convert_to(stored.token, 'UTF8'))) THEN
    IF public.rls_file_readable(stored.path, stored.gym, stored.uploaded_by) THEN
      RAISE EXCEPTION 'the token does not match the object' USING ERRCODE = 'insufficient_privilege';
    END IF;
    stored := NULL;
  END IF;
  IF stored.path IS NULL THEN
    RAISE EXCEPTION 'no object at %', p_path USING ERRCODE = 'no_data_found';
  END IF;
  size := stored.size;
  content_type := stored.content_type;
  version := stored.version;
  SELECT count(*)::integer INTO chunks FROM public.file_chunks c WHERE c.path = p_path;
END $$;
ALTER FUNCTION read_file_info(text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION read_file_info(text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION read_file_info(text,text) TO "@db@_app";
