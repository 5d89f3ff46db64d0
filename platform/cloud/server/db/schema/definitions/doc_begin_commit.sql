-- after 033
-- Kept for servers that still open a commit in several calls: the commit's time, without the lock.
CREATE OR REPLACE FUNCTION doc_begin_commit() RETURNS bigint
  LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT public.doc_take_commit_time(NULL) $$;
ALTER FUNCTION doc_begin_commit() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_begin_commit() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_begin_commit() TO "@db@_app";
