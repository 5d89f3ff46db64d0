-- after 033
-- Trims a few of the oldest records past the horizon, as the first commit of a transaction opens (a call
-- that applies many batches trims once); commits that open side by side leave each other the rows they are
-- deleting.
CREATE OR REPLACE FUNCTION doc_trim_history() RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  oldest constant timestamptz := now() - public.doc_history_keeps();
  trimmed bigint;
BEGIN
  IF EXISTS (SELECT 1 FROM public.doc_tx_marks m WHERE m.tx = pg_current_xact_id() AND m.kind = 'time') THEN
    RETURN;
  END IF;
  WITH gone AS (
    DELETE FROM public.doc_deletes x
     WHERE x.ctid = ANY (ARRAY(SELECT y.ctid FROM public.doc_deletes y
                                WHERE y.deleted_at < oldest AND y.root NOT IN ('users', 'tenants')
                                ORDER BY y.deleted_at LIMIT 100 FOR UPDATE SKIP LOCKED))
    RETURNING x.rev)
  SELECT max(rev) INTO trimmed FROM gone;
  IF trimmed IS NOT NULL THEN
    UPDATE public.doc_history_horizon SET rev = greatest(rev, trimmed);
  END IF;
  DELETE FROM public.doc_applied_batches b
   WHERE b.ctid = ANY (ARRAY(SELECT c.ctid FROM public.doc_applied_batches c WHERE c.applied_at < oldest
                              ORDER BY c.applied_at LIMIT 100 FOR UPDATE SKIP LOCKED));
END $$;
ALTER FUNCTION doc_trim_history() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_trim_history() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_trim_history() TO "@db@_doc_writer";
