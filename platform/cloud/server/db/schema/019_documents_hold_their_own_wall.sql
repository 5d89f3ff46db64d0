-- Documents hold their own wall. The network's server is the desktops' only door, and it checks what it is
-- sent; but should a session acting for a user ever reach the database some other way, these rules still hold
-- whatever that session sends.
--
--   Identity      a document's path, parent, collection and id are set once, agree with each other and are
--                 never changed (a path is never renamed in place, which would leave no deletion record); its
--                 scope and its player follow from its path; its times are the commit's; it takes at most
--                 1 MiB.
--   Writing       users write documents only through the functions the store's commits call
--                 (doc_lock_for_write, doc_store, doc_remove, doc_record_batch, doc_begin_commit), which run
--                 under the same row security as before: a user's role holds no right to change the table itself
--                 (so no LOCK TABLE either), nor to the commit clock, the change lock or the record of applied
--                 batches.
--   History       deletions and applied batches older than doc_history_keeps() are trimmed as commits go by;
--                 a desktop whose position is older than what was trimmed is told to read everything again
--                 (the change feed answers "not complete").
--   Gyms' rules   a coach writes plans for his own players only; a device token is written by its own person's
--                 program alone (so an owner messages devices that registered themselves, not tokens he wrote);
--                 no two players of a gym share an e-mail address (the player an account signs in as is one);
--                 a player counts a few clicks on an advertisement per minute.
--   Shared state  PUBLIC loses the advisory locks, the large objects and the view of who is connected.

-- ---------------------------------------------------------------------------------------------------------
-- Identity.

-- For what is written from now on; rows written before stay as they are.
ALTER TABLE docs ADD CONSTRAINT docs_identity CHECK (doc_identity_holds(path, parent, collection_id, id)) NOT VALID;

-- The newest change number whose deletion record was trimmed: a desktop that last read the feed before it
-- reads everything again.
CREATE TABLE doc_history_horizon (
  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
  rev bigint NOT NULL DEFAULT 0
);
INSERT INTO doc_history_horizon DEFAULT VALUES;
-- The deletions of gyms and staff records stay: the accounts' rules read them (account_doc_removed).
CREATE INDEX doc_deletes_trimmable ON doc_deletes (deleted_at) WHERE root NOT IN ('users', 'tenants');
CREATE INDEX doc_applied_batches_by_time ON doc_applied_batches (applied_at);

-- What a batch writes goes through these, which run as "@db@_doc_writer": a role that may write the table, is
-- a member of "@db@_app" and so falls under the same row security as the user it writes for (the rules know
-- him by rls_caller_role(), which a function does not change).
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '@db@_doc_writer') THEN
    CREATE ROLE "@db@_doc_writer" NOLOGIN;
  END IF;
END $$;
GRANT "@db@_app" TO "@db@_doc_writer";
GRANT INSERT, DELETE, UPDATE (data, update_time) ON docs TO "@db@_doc_writer";

-- Clicks on advertisements in the last minute, one row each, kept for that minute.
CREATE TABLE doc_ad_clicks (
  ad text COLLATE "C" NOT NULL,
  clicker text COLLATE "C" NOT NULL,
  at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX doc_ad_clicks_by_clicker ON doc_ad_clicks (ad, clicker, at);

-- ---------------------------------------------------------------------------------------------------------
-- Rights.

-- Users change documents only through the functions above; the clock, the change lock and the batch record
-- are the definer's. Reading the sequence's last value stays (the live service reads where the store stands).
REVOKE INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER ON docs FROM "@db@_app";
REVOKE ALL ON doc_clock, doc_applied_batches FROM "@db@_app";
REVOKE USAGE ON SEQUENCE doc_rev_seq FROM "@db@_app";
GRANT SELECT ON SEQUENCE doc_rev_seq TO "@db@_app";
GRANT SELECT ON doc_history_horizon TO "@db@_app";
GRANT SELECT, INSERT, DELETE ON doc_applied_batches TO "@db@_definer";
GRANT SELECT, DELETE ON doc_deletes TO "@db@_definer";
GRANT SELECT, UPDATE ON doc_history_horizon TO "@db@_definer";
GRANT SELECT ON pg_catalog.pg_roles TO "@db@_definer";
ALTER TABLE doc_ad_clicks OWNER TO "@db@_definer";
REVOKE ALL ON doc_ad_clicks, doc_history_horizon FROM PUBLIC;

-- Shared state no user needs: an advisory lock could stop every save of the network, a large object holds
-- anything outside every rule, and the activity of the server tells who is connected. The definer takes the
-- change lock, the account administrator counts failed sign-ins under one.
DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'pg_catalog'::regnamespace
              AND (p.proname LIKE 'pg\_advisory\_%' OR p.proname LIKE 'pg\_try\_advisory\_%'
                   OR p.proname LIKE 'lo\_%' OR p.proname IN ('loread', 'lowrite', 'pg_stat_get_activity'))
  LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
    IF f LIKE 'pg_advisory%' OR f LIKE 'pg_try_advisory%' THEN
      EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I, %I', f, '@db@_definer', '@db@_account_admin');
    ELSIF f LIKE 'pg_stat_get_activity%' THEN
      EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', f, '@db@_account_admin');
    END IF;
  END LOOP;
END $$;
