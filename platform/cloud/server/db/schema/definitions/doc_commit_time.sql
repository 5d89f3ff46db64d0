-- after 033
CREATE OR REPLACE FUNCTION doc_commit_time() RETURNS timestamptz
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN 'epoch'::timestamptz + public.doc_take_commit_time(NULL) * interval '1 microsecond';
END $$;
ALTER FUNCTION doc_commit_time() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_commit_time() FROM PUBLIC;
