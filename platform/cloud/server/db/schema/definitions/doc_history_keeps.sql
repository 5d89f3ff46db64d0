-- after 019
-- How long deletions and applied batches are kept for desktops that were away.
CREATE OR REPLACE FUNCTION doc_history_keeps() RETURNS interval
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS $$ SELECT interval '30 days' $$;
