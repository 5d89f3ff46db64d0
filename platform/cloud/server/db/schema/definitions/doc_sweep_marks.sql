-- after 032
-- Sweeps the marks of transactions every running one has outlived, once per transaction: as a commit opens,
-- before the lock, where the mark it leaves ('swept', which no rule reads) spares the sweep of doc_mark under
-- it; or before a transaction's first mark. Sweepers now run side by side: each leaves to the others the rows
-- they are deleting, rather than waiting for their transactions (one of which may wait for the lock).
CREATE OR REPLACE FUNCTION doc_sweep_marks() RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.doc_tx_marks WHERE tx = pg_current_xact_id()) THEN
    DELETE FROM public.doc_tx_marks m
     WHERE m.ctid = ANY (ARRAY(SELECT c.ctid FROM public.doc_tx_marks c
                                WHERE c.tx < pg_snapshot_xmin(pg_current_snapshot()) FOR UPDATE SKIP LOCKED));
    INSERT INTO public.doc_tx_marks (kind, key) VALUES ('swept', '');
  END IF;
END $$;
ALTER FUNCTION doc_sweep_marks() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_sweep_marks() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_sweep_marks() TO "@db@_doc_writer";
