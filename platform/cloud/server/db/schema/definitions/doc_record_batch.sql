-- after 038
-- As in 033, under the caller's account. A second sending of the batch waits at the table's key for the
-- first to end.
CREATE OR REPLACE FUNCTION doc_record_batch(batch_id text) RETURNS boolean
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF batch_id IS NULL OR octet_length(batch_id) NOT BETWEEN 1 AND 128 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch needs an id of 1 to 128 bytes';
  END IF;
  IF EXISTS (SELECT 1 FROM public.doc_applied_batches b
              WHERE b.account = '' AND b.batch_id = doc_record_batch.batch_id) THEN
    RETURN false;
  END IF;
  INSERT INTO public.doc_applied_batches (account, batch_id)
    VALUES (coalesce(public.rls_uid(), session_user::text), doc_record_batch.batch_id) ON CONFLICT DO NOTHING;
  RETURN FOUND;
END $$;
ALTER FUNCTION doc_record_batch(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_record_batch(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_record_batch(text) TO "@db@_app";
