-- after 007
-- A whole number stored at `key`, `fallback` when absent; null for anything else.
CREATE OR REPLACE FUNCTION doc_whole(data jsonb, key text, fallback numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$
  SELECT CASE WHEN NOT data ? key THEN fallback
              WHEN jsonb_typeof(data -> key) = 'number' AND (data ->> key) ~ '^-?[0-9]+$' THEN (data ->> key)::numeric
         END
$$;
