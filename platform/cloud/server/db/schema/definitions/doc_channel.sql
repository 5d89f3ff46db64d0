-- after 012
-- The channel announcing changes of gym `gym`'s documents; "docs_all" for documents of no gym.
CREATE OR REPLACE FUNCTION doc_channel(gym text) RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN (SELECT CASE WHEN gym IS NULL THEN 'docs_all' ELSE 'docs_g_' || md5(k.key || gym) END
            FROM public.doc_channel_key k LIMIT 1);
END $$;
ALTER FUNCTION doc_channel(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_channel(text) FROM PUBLIC;
