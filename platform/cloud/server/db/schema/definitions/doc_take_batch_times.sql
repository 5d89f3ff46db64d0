-- after 033
-- The times of the batches of a commit that applies several in one transaction, each later than the one
-- before it, as one commit per batch would give them: the first is the commit's own time
-- (doc_take_commit_time), the others follow it. Each is kept for the transaction, where doc_stamp_batch_time
-- finds it again.
CREATE OR REPLACE FUNCTION doc_take_batch_times(batches integer) RETURNS bigint[]
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  times bigint[];
  at bigint;
BEGIN
  IF batches IS NULL OR batches NOT BETWEEN 1 AND 500 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a commit holds 1 to 500 batches';
  END IF;
  at := public.doc_take_commit_time(NULL);
  times := ARRAY[at];
  FOR turn IN 2..batches LOOP
    at := greatest(public.doc_micros(date_trunc('microseconds', clock_timestamp())), at + 1);
    times := times || at;
  END LOOP;
  INSERT INTO public.doc_tx_marks (kind, key) SELECT 'batch', t::text FROM unnest(times) t;
  RETURN times;
END $$;
ALTER FUNCTION doc_take_batch_times(integer) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_take_batch_times(integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_take_batch_times(integer) TO "@db@_app";
