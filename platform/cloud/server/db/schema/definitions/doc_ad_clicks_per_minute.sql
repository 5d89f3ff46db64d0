-- after 019
-- How many clicks one player counts on one advertisement per minute.
CREATE OR REPLACE FUNCTION doc_ad_clicks_per_minute() RETURNS integer
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS $$ SELECT 5 $$;
