-- after 007
-- The keys whose values differ between two documents.
CREATE OR REPLACE FUNCTION doc_changed_keys(a jsonb, b jsonb) RETURNS text[]
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$
  SELECT coalesce(array_agg(k), '{}') FROM (SELECT jsonb_object_keys(a) UNION SELECT jsonb_object_keys(b)) keys(k)
   WHERE a -> k IS DISTINCT FROM b -> k
$$;
