-- after 007
-- A gym's staff count every new plan on its quota: at commit, each plan created in the transaction has moved
-- its counter (doc_check_counters took its mark).
CREATE OR REPLACE FUNCTION doc_check_plans_counted() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF public.rls_kind() IN ('owner', 'coach')
     AND EXISTS (SELECT 1 FROM public.doc_tx_marks WHERE tx = pg_current_xact_id() AND kind = 'plan') THEN
    PERFORM public.doc_refuse('a new plan counts on its gym''s quota in the same batch');
  END IF;
  RETURN NULL;
END $$;
ALTER FUNCTION doc_check_plans_counted() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_check_plans_counted() FROM PUBLIC;
DROP TRIGGER IF EXISTS docs_plans_counted ON public.docs;
CREATE CONSTRAINT TRIGGER docs_plans_counted AFTER INSERT ON docs DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW WHEN (NEW.parent IN ('programs', 'diets', 'supplements'))
  EXECUTE FUNCTION doc_check_plans_counted();
