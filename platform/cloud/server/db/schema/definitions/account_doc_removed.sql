-- after 008
-- Whether the document at `path` was deleted and not made again.
CREATE OR REPLACE FUNCTION public.account_doc_removed(path text) RETURNS boolean
  LANGUAGE sql STABLE SET search_path = pg_catalog, public AS $$
  SELECT NOT EXISTS (SELECT 1 FROM public.docs d WHERE d.path = account_doc_removed.path)
         AND EXISTS (SELECT 1 FROM public.doc_deletes x WHERE x.path = account_doc_removed.path) $$;
ALTER FUNCTION account_doc_removed(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION account_doc_removed(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION account_doc_removed(text) TO "@db@_account_admin";
