-- after 035
-- The keys of a gym's document that count what its coaches made against its quota.
CREATE OR REPLACE FUNCTION doc_is_count_change(old_data jsonb, new_data jsonb) RETURNS boolean
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$
  SELECT public.doc_changed_keys(old_data, new_data) <@ ARRAY['usedWorkouts', 'usedDiets', 'usedSupplements']
$$;
ALTER FUNCTION doc_is_count_change(jsonb,jsonb) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_is_count_change(jsonb,jsonb) FROM PUBLIC;
