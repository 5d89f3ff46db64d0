-- A gym owner keeps the records (`users/<uid>`) of his own gym's coach accounts only. A record under any
-- other account's id (another owner, a player, a coach of another gym, an account not made yet) would be read
-- by that account's program as its own, which could then sign its user out as a frozen coach.
CREATE FUNCTION public.doc_guard_staff_record() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  caller record;
BEGIN
  IF pg_trigger_depth() > 1 THEN
    RETURN NEW;
  END IF;
  SELECT * INTO caller FROM public.rls_account();
  IF caller.kind IS DISTINCT FROM 'owner' THEN
    RETURN NEW;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM public.app_users u
                  WHERE u.uid = NEW.id AND u.kind = 'coach' AND u.deleted_at IS NULL
                    AND u.tenant_id IS NOT DISTINCT FROM caller.gym) THEN
    PERFORM public.doc_refuse('a gym owner keeps records of his own gym''s coach accounts only');
  END IF;
  RETURN NEW;
END $$;
ALTER FUNCTION public.doc_guard_staff_record() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION public.doc_guard_staff_record() FROM PUBLIC;

CREATE TRIGGER docs_guard_staff_record BEFORE INSERT OR UPDATE ON docs FOR EACH ROW
  WHEN (NEW.parent = 'users') EXECUTE FUNCTION public.doc_guard_staff_record();
