-- after 033
-- Makes the time of one batch of the transaction (doc_take_batch_times) the one its documents are written
-- with from here on (doc_stamp reads it through doc_commit_time).
CREATE OR REPLACE FUNCTION doc_stamp_batch_time(at bigint) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.doc_tx_marks m
                  WHERE m.tx = pg_current_xact_id() AND m.kind = 'batch' AND m.key = at::text) THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000',
      MESSAGE = 'invalid-argument: a batch time this commit did not take';
  END IF;
  UPDATE public.doc_tx_marks m SET key = at::text WHERE m.tx = pg_current_xact_id() AND m.kind = 'time';
END $$;
ALTER FUNCTION doc_stamp_batch_time(bigint) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_stamp_batch_time(bigint) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_stamp_batch_time(bigint) TO "@db@_doc_writer";
