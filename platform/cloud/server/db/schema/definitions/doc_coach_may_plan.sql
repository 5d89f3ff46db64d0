-- after 007
-- Whether the calling coach may write plans of `plan_kind` ('Workouts', 'Diets' or 'Supplements'): his gym's
-- switch `has<kind>` and his own flag `canManage<kind>`, each on when missing or null (the screens read a
-- stored null as a missing key) and otherwise only when true.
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
  RETURN coalesce(gym_switch, 'null'::jsonb) IN ('null'::jsonb, 'true'::jsonb)
     AND coalesce(own_flag, 'null'::jsonb) IN ('null'::jsonb, 'true'::jsonb);
END $$;
ALTER FUNCTION doc_coach_may_plan(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_coach_may_plan(text) FROM PUBLIC;
