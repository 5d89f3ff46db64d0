-- after 033
-- Opens a commit for the documents at `paths`, as before (see 032), without the change lock: sweeps the
-- marks and trims the history, records the batch, locks the stored documents and the top-level documents
-- above the others, in the order of their paths, then takes the commit's time. What the caller may write is
-- read from what is locked: a locked document he may not lock himself is hidden from him (the first such is
-- told), and one missing when it was looked for is taken as missing, even if another commit has made it
-- since (storing it then meets that one as a conflict, and the commit runs again on what it left).
CREATE OR REPLACE FUNCTION doc_open_commit(batch_id text, paths text[])
  RETURNS TABLE (path text, data text, create_micros bigint, update_micros bigint, commit_micros bigint,
                 fresh boolean, hidden text)
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  locked text[] := '{}';
  held text[] := '{}';
  step text[];
  latest bigint;
  tops text[];
  next text;
BEGIN
  IF cardinality(paths) > 500 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch holds at most 500 writes';
  END IF;
  PERFORM public.doc_sweep_marks();
  PERFORM public.doc_trim_history();
  IF batch_id IS NOT NULL AND NOT public.doc_record_batch(batch_id) THEN
    commit_micros := public.doc_take_commit_time(NULL);
    fresh := false;
    RETURN NEXT;
    RETURN;
  END IF;
  tops := ARRAY(SELECT DISTINCT split_part(p, '/', 1) || '/' || split_part(p, '/', 2) FROM unnest(paths) p
                 WHERE p LIKE '%/%/%'
                EXCEPT SELECT unnest(paths));
  -- Documents in one statement when there is no top-level one to hold between them; else one at a time.
  FOR next IN SELECT p FROM unnest(CASE WHEN cardinality(tops) = 0 THEN ARRAY[NULL::text] ELSE paths || tops END) p
               ORDER BY p COLLATE "C" LOOP
    IF next = ANY (tops) THEN
      PERFORM public.doc_hold_top(next);
      CONTINUE;
    END IF;
    step := ARRAY(SELECT public.doc_hold_for_write(CASE WHEN next IS NULL THEN paths ELSE ARRAY[next] END));
    CONTINUE WHEN cardinality(step) = 0;
    held := held || step;
    FOR path, data, create_micros, update_micros IN SELECT * FROM public.doc_lock_for_write(step) LOOP
      locked := locked || path;
      latest := greatest(latest, update_micros);
      RETURN NEXT;
    END LOOP;
  END LOOP;
  path := NULL;
  data := NULL;
  create_micros := NULL;
  update_micros := NULL;
  commit_micros := public.doc_take_commit_time(latest);
  fresh := true;
  hidden := (SELECT min(p) FROM unnest(held) p WHERE p <> ALL (locked));
  RETURN NEXT;
END $$;
ALTER FUNCTION doc_open_commit(text,text[]) OWNER TO "@db@_doc_writer";
REVOKE ALL ON FUNCTION doc_open_commit(text,text[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_open_commit(text,text[]) TO "@db@_app";
