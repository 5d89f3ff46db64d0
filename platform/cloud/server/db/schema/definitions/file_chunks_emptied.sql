-- after 025
-- Chunks emptied at once (the operator's TRUNCATE) leave every gym nothing.
CREATE OR REPLACE FUNCTION file_chunks_emptied() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  DELETE FROM public.file_totals;
  RETURN NULL;
END $$;
ALTER FUNCTION file_chunks_emptied() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION file_chunks_emptied() FROM PUBLIC;
CREATE OR REPLACE TRIGGER file_chunks_emptied AFTER TRUNCATE ON file_chunks
  FOR EACH STATEMENT EXECUTE FUNCTION file_chunks_emptied();
