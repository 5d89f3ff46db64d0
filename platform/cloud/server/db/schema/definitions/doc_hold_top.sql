-- after 033
-- Holds the stored top-level document at `path` (whoever may read it) until the transaction ends, so that
-- what is written under it keeps the scope it reads there.
CREATE OR REPLACE FUNCTION doc_hold_top(path text) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM 1 FROM public.docs d WHERE d.path = doc_hold_top.path FOR KEY SHARE;
END $$;
ALTER FUNCTION doc_hold_top(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_hold_top(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_hold_top(text) TO "@db@_doc_writer";
