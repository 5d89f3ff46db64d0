-- after 007
-- Whether the calling coach may write plans of `plan_kind` ('Workouts', 'Diets' or 'Supplements'): his gym's
-- switch `has<kind>` and his own flag `canManage<kind>`, each on when missing or null (the screens read a
-- stored null as a missing key) and otherwise only when true. When either is off the write is refused here,
-- naming which rule refused it: "plan-kind-off" for the gym's switch, "plan-right-removed" for his own flag.
CREATE OR REPLACE FUNCTION doc_coach_may_plan(plan_kind text) RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  gym_switch jsonb;
  own_flag jsonb;
BEGIN
  SELECT d.data -> ('has' || plan_kind) INTO gym_switch FROM public.docs d
   WHERE d.path = 'tenants/' || public.rls_gym();
  SELECT d.data -> ('canManage' || plan_kind) INTO own_flag FROM public.docs d
   WHERE d.path = 'users/' || public.rls_uid();
  IF coalesce(gym_switch, 'null'::jsonb) NOT IN ('null'::jsonb, 'true'::jsonb) THEN
    PERFORM public.doc_refuse('plan-kind-off: the gym does not offer plans of this kind');
  END IF;
  IF coalesce(own_flag, 'null'::jsonb) NOT IN ('null'::jsonb, 'true'::jsonb) THEN
    PERFORM public.doc_refuse('plan-right-removed: the coach may not write plans of this kind');
  END IF;
  RETURN true;
END $$;
ALTER FUNCTION doc_coach_may_plan(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_coach_may_plan(text) FROM PUBLIC;
