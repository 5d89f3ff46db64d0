-- after 019
CREATE OR REPLACE FUNCTION doc_keep_identity() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  IF (NEW.path, NEW.parent, NEW.collection_id, NEW.id) IS DISTINCT FROM
     (OLD.path, OLD.parent, OLD.collection_id, OLD.id) THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000',
      MESSAGE = 'invalid-argument: a document keeps its path; write a new one and delete the old one';
  END IF;
  RETURN NEW;
END $$;
CREATE OR REPLACE TRIGGER docs_keep_identity BEFORE UPDATE ON docs FOR EACH ROW EXECUTE FUNCTION doc_keep_identity();
