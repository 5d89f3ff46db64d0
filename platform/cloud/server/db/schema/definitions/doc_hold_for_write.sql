-- after 033
-- Locks the stored documents at `paths` a batch writes, whoever may read them, in the order of their paths,
-- until the transaction ends; their paths. What the caller may write among them is then asked of these alone
-- (doc_lock_for_write), which no other commit can make, change or remove meanwhile: one he may not lock is
-- one he may not write, and never one another commit made or removed between two looks.
CREATE OR REPLACE FUNCTION doc_hold_for_write(paths text[]) RETURNS SETOF text
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF cardinality(paths) > 500 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch holds at most 500 writes';
  END IF;
  RETURN QUERY SELECT d.path::text FROM public.docs d WHERE d.path = ANY (paths) ORDER BY d.path FOR UPDATE OF d;
END $$;
ALTER FUNCTION doc_hold_for_write(text[]) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_hold_for_write(text[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_hold_for_write(text[]) TO "@db@_doc_writer";
