-- after 032
-- Writes a commit's documents: deletes those at `removals` the caller may delete, then, unless one of them
-- stayed, stores each {"path": ..., "data": {...}} of `documents` (none when null), as doc_remove and
-- doc_store do. How many documents were deleted.
CREATE OR REPLACE FUNCTION doc_write(removals text[], documents jsonb) RETURNS bigint
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  removed bigint := 0;
BEGIN
  IF cardinality(removals) > 0 THEN
    removed := public.doc_remove(removals);
    IF removed < cardinality(removals) THEN
      RETURN removed;
    END IF;
  END IF;
  IF documents IS NOT NULL THEN
    PERFORM public.doc_store(documents);
  END IF;
  RETURN removed;
END $$;
ALTER FUNCTION doc_write(text[],jsonb) OWNER TO "@db@_doc_writer";
REVOKE ALL ON FUNCTION doc_write(text[],jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_write(text[],jsonb) TO "@db@_app";
