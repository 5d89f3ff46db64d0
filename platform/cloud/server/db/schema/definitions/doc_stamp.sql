-- after 019
-- A written document's times are its commit's; a scope carried down by doc_carry_scope changes neither. A
-- document takes at most 1 MiB.
CREATE OR REPLACE FUNCTION doc_stamp() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  at timestamptz;
BEGIN
  IF pg_column_size(NEW.data) > 1048576 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a document takes at most 1 MiB';
  END IF;
  IF TG_OP = 'UPDATE' AND pg_trigger_depth() > 1 THEN
    NEW.create_time := OLD.create_time;
    NEW.update_time := OLD.update_time;
    RETURN NEW;
  END IF;
  at := public.doc_commit_time();
  NEW.update_time := at;
  NEW.create_time := CASE WHEN TG_OP = 'INSERT' THEN at ELSE OLD.create_time END;
  RETURN NEW;
END $$;
ALTER FUNCTION doc_stamp() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_stamp() FROM PUBLIC;
CREATE OR REPLACE TRIGGER docs_stamp BEFORE INSERT OR UPDATE ON docs FOR EACH ROW EXECUTE FUNCTION doc_stamp();
