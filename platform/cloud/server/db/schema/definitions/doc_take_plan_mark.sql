-- after 007
-- Takes one new plan of `p_kind` in gym `p_gym` made in this transaction; false when there is none left.
CREATE OR REPLACE FUNCTION doc_take_plan_mark(p_gym text, p_kind text) RETURNS boolean
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  taken integer;
BEGIN
  DELETE FROM public.doc_tx_marks m
   WHERE m.ctid = (SELECT ctid FROM public.doc_tx_marks
                    WHERE tx = pg_current_xact_id() AND kind = 'plan' AND key = p_gym || '/' || p_kind LIMIT 1);
  GET DIAGNOSTICS taken = ROW_COUNT;
  RETURN taken > 0;
END $$;
ALTER FUNCTION doc_take_plan_mark(text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_take_plan_mark(text,text) FROM PUBLIC;
