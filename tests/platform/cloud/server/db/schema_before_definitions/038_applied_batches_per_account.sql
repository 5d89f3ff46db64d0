-- Applied batches are recorded under the account that committed them. Keyed by the batch's id alone, a
-- commit under an id another account had used was taken for a second sending of its own batch: answered as
-- applied, and dropped. Now one account's ids never shadow another's, and a batch sent again by its own
-- account still lands once.
--
-- The account is its uid (which stays when its role is renamed); a commit that acts for no account (the
-- operator's own connection) is recorded under the role that logged in. The batches recorded before were
-- applied by some account no row tells: they are kept under the account '' and stay applied for whoever
-- sends them again, until the history is trimmed past them.
ALTER TABLE doc_applied_batches ADD COLUMN account text COLLATE "C" NOT NULL DEFAULT '';
ALTER TABLE doc_applied_batches ALTER COLUMN account DROP DEFAULT;
ALTER TABLE doc_applied_batches DROP CONSTRAINT doc_applied_batches_pkey, ADD PRIMARY KEY (account, batch_id);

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
