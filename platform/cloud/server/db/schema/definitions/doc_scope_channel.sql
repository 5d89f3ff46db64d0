-- after 031
-- The channel of kind `tag` ('w' gym-wide, 'c' coach, 'p' player) for `id`.
CREATE OR REPLACE FUNCTION doc_scope_channel(tag text, id text) RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT 'docs_' || tag || '_' || md5(k.key || '/' || tag || '/' || id) FROM public.doc_channel_key k
$$;
ALTER FUNCTION doc_scope_channel(text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_scope_channel(text,text) FROM PUBLIC;
