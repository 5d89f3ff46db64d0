-- after 033
-- Stores each {"path": ..., "data": {...}, "stored": ...} of `documents`, new or replacing the stored body.
-- "stored" tells whether the document was stored when the commit opened (and so is locked now); one that
-- was not and that another commit has created since is not overwritten. Without it (a server from before),
-- a stored document is replaced.
CREATE OR REPLACE FUNCTION doc_store(documents jsonb) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  replaceable text[];
  written bigint;
BEGIN
  IF jsonb_typeof(documents) IS DISTINCT FROM 'array' OR jsonb_array_length(documents) > 500 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch holds at most 500 writes';
  END IF;
  replaceable := ARRAY(SELECT r.path FROM jsonb_to_recordset(documents) AS r(path text, stored boolean)
                        WHERE r.stored IS NOT FALSE);
  -- Told before the insert meets it: the insert would wait for whoever holds that document, out of the order
  -- of paths its commit took its locks in, and so could close a circle of commits waiting for each other.
  IF EXISTS (SELECT 1 FROM public.doc_existing(ARRAY(
               SELECT r.path FROM jsonb_to_recordset(documents) AS r(path text, stored boolean)
                WHERE r.stored IS FALSE))) THEN
    RAISE EXCEPTION USING ERRCODE = '40001',
      MESSAGE = 'a document this batch creates was created by another commit meanwhile';
  END IF;
  INSERT INTO public.docs AS d (path, parent, collection_id, id, data, create_time, update_time)
  SELECT x.path, x.parent, regexp_replace(x.parent, '^.*/', ''), regexp_replace(x.path, '^.*/', ''), x.data,
         now(), now()
    FROM (SELECT r.path, regexp_replace(r.path, '/[^/]*$', '') AS parent, r.data
            FROM jsonb_to_recordset(documents) AS r(path text, data jsonb)) x
  ON CONFLICT (path) DO UPDATE SET data = EXCLUDED.data, update_time = EXCLUDED.update_time
    WHERE d.path = ANY (replaceable);
  GET DIAGNOSTICS written = ROW_COUNT;
  IF written < jsonb_array_length(documents) THEN
    RAISE EXCEPTION USING ERRCODE = '40001',
      MESSAGE = 'a document this batch creates was created by another commit meanwhile';
  END IF;
END $$;
ALTER FUNCTION doc_store(jsonb) OWNER TO "@db@_doc_writer";
REVOKE ALL ON FUNCTION doc_store(jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_store(jsonb) TO "@db@_app";
