-- after 025
-- A chunk's bytes count for its file's gym. A chunk deleted with its file (the file's row gone already) was
-- counted off by the file's deletion.
CREATE OR REPLACE FUNCTION file_chunks_count() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  owner text;
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    SELECT f.gym INTO owner FROM public.files f WHERE f.path = OLD.path;
    IF FOUND THEN
      PERFORM public.file_total_add(owner, -length(OLD.data)::bigint);
    END IF;
  END IF;
  IF TG_OP IN ('UPDATE', 'INSERT') THEN
    SELECT f.gym INTO owner FROM public.files f WHERE f.path = NEW.path;
    PERFORM public.file_total_add(owner, length(NEW.data)::bigint);
  END IF;
  RETURN NULL;
END $$;
ALTER FUNCTION file_chunks_count() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION file_chunks_count() FROM PUBLIC;
CREATE OR REPLACE TRIGGER file_chunks_count AFTER INSERT OR UPDATE OR DELETE ON file_chunks
  FOR EACH ROW EXECUTE FUNCTION file_chunks_count();
