-- after 019
-- Deletes the documents at `paths` the caller may delete; how many went.
CREATE OR REPLACE FUNCTION doc_remove(paths text[]) RETURNS bigint
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  removed bigint;
BEGIN
  IF cardinality(paths) > 500 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch holds at most 500 writes';
  END IF;
  DELETE FROM public.docs d WHERE d.path = ANY (paths);
  GET DIAGNOSTICS removed = ROW_COUNT;
  RETURN removed;
END $$;
ALTER FUNCTION doc_remove(text[]) OWNER TO "@db@_doc_writer";
REVOKE ALL ON FUNCTION doc_remove(text[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_remove(text[]) TO "@db@_app";
