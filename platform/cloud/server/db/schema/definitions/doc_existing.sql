-- after 007
-- Whether each of `paths` is a stored document, whoever may read it: a write or read the caller's rights
-- hide is then refused rather than taken for one on a missing document.
CREATE OR REPLACE FUNCTION doc_existing(paths text[]) RETURNS SETOF text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN QUERY SELECT d.path FROM public.docs d WHERE d.path = ANY (paths);
END $$;
ALTER FUNCTION doc_existing(text[]) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_existing(text[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_existing(text[]) TO "@db@_app";
