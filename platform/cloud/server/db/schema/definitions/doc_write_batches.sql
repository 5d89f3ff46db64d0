-- after 033
-- Writes the documents of several batches applied in one transaction, as doc_write does, each with the time
-- of its batch: each {"path": ..., "data": {...}, "stored": ..., "at": ...} of `documents` takes the batch
-- time "at" (one doc_take_batch_times gave), in their order, those of one time in one doc_store. How many
-- documents were deleted.
CREATE OR REPLACE FUNCTION doc_write_batches(removals text[], documents jsonb) RETURNS bigint
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  removed bigint := 0;
  run record;
BEGIN
  IF cardinality(removals) > 0 THEN
    removed := public.doc_remove(removals);
    IF removed < cardinality(removals) THEN
      RETURN removed;
    END IF;
  END IF;
  IF documents IS NULL THEN
    RETURN removed;
  END IF;
  IF jsonb_typeof(documents) IS DISTINCT FROM 'array' OR jsonb_array_length(documents) > 1000 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a commit writes at most 1000 documents';
  END IF;
  -- Runs of documents of one time, in the order given.
  FOR run IN
    SELECT (d.value->>'at')::bigint AS at, jsonb_agg(d.value ORDER BY d.n) AS written
      FROM (SELECT e.value, e.n,
                   e.n - row_number() OVER (PARTITION BY e.value->>'at' ORDER BY e.n) AS grp
              FROM jsonb_array_elements(documents) WITH ORDINALITY AS e(value, n)) d
     GROUP BY d.value->>'at', d.grp ORDER BY min(d.n) LOOP
    PERFORM public.doc_stamp_batch_time(run.at);
    PERFORM public.doc_store(run.written);
  END LOOP;
  RETURN removed;
END $$;
ALTER FUNCTION doc_write_batches(text[],jsonb) OWNER TO "@db@_doc_writer";
REVOKE ALL ON FUNCTION doc_write_batches(text[],jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_write_batches(text[],jsonb) TO "@db@_app";
