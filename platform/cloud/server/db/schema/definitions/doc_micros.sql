-- after 033
-- Microseconds since the epoch.
CREATE OR REPLACE FUNCTION doc_micros(at timestamptz) RETURNS bigint
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT SET search_path = pg_catalog AS $$
  SELECT CASE WHEN isfinite(at) THEN (extract(epoch FROM at) * 1000000)::bigint END $$;
REVOKE ALL ON FUNCTION doc_micros(timestamp with time zone) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_micros(timestamp with time zone) TO "@db@_definer";
