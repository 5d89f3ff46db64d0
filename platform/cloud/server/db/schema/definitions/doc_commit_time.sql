-- after 033
CREATE OR REPLACE FUNCTION doc_commit_time() RETURNS timestamptz
  LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT 'epoch'::timestamptz + public.doc_take_commit_time(NULL) * interval '1 microsecond' $$;
ALTER FUNCTION doc_commit_time() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_commit_time() FROM PUBLIC;
