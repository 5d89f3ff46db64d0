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
