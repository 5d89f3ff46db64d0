-- after 033
-- The newest change there is, whoever may read it.
CREATE OR REPLACE FUNCTION doc_latest_change() RETURNS bigint
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT greatest((SELECT coalesce(max(c.rev), 0) FROM public.doc_changes c),
                  (SELECT coalesce(max(x.rev), 0) FROM public.doc_deletes x)) $$;
ALTER FUNCTION doc_latest_change() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_latest_change() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_latest_change() TO "@db@_app";
