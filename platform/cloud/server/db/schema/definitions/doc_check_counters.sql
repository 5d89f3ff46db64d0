-- after 007
-- A plan counter of a gym moves by one, with a plan of its kind created in the same transaction, and stays
-- within its maximum.
CREATE OR REPLACE FUNCTION doc_check_counters(old_data jsonb, new_data jsonb, gym text, changed text[]) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  kind text;
  before numeric;
  after numeric;
BEGIN
  FOREACH kind IN ARRAY ARRAY['Workouts', 'Diets', 'Supplements'] LOOP
    IF NOT ('used' || kind) = ANY (changed) THEN
      CONTINUE;
    END IF;
    before := public.doc_whole(old_data, 'used' || kind, 0);
    after := public.doc_whole(new_data, 'used' || kind, NULL);
    IF before IS NULL OR after IS DISTINCT FROM before + 1 THEN
      PERFORM public.doc_refuse('a plan counter moves by one at a time');
    END IF;
    IF after > coalesce(public.doc_whole(new_data, 'max' || kind, 100), 0) THEN
      PERFORM public.doc_refuse('the gym has used all of its ' || lower(kind) || ' plans');
    END IF;
    IF NOT public.doc_take_plan_mark(gym, kind) THEN
      PERFORM public.doc_refuse('a plan counter moves only with the plan it counts');
    END IF;
  END LOOP;
END $$;
ALTER FUNCTION doc_check_counters(jsonb,jsonb,text,text[]) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_check_counters(jsonb,jsonb,text,text[]) FROM PUBLIC;
