-- after 033
-- The time of the commit under way, as microseconds since the epoch: taken on the first call of the
-- transaction (after the last finished commit's and after `stored_micros`, the latest stored time of the
-- documents it writes) and the same on every later one.
CREATE OR REPLACE FUNCTION doc_take_commit_time(stored_micros bigint) RETURNS bigint
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  at bigint;
BEGIN
  SELECT m.key::bigint INTO at FROM public.doc_tx_marks m WHERE m.tx = pg_current_xact_id() AND m.kind = 'time';
  IF FOUND THEN
    RETURN at;
  END IF;
  SELECT greatest(public.doc_micros(date_trunc('microseconds', clock_timestamp())),
                  public.doc_micros(c.last_commit) + 1, stored_micros + 1)
    INTO at FROM public.doc_clock c;
  PERFORM public.doc_mark('time', at::text, NULL, NULL, NULL);
  RETURN at;
END $$;
ALTER FUNCTION doc_take_commit_time(bigint) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_take_commit_time(bigint) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_take_commit_time(bigint) TO "@db@_doc_writer";
