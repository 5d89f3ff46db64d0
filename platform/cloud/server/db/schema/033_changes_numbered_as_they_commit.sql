-- Every commit of the network held the change lock from its opening to its end, so that change numbers
-- followed the order of commits: the writes of one commit (its row rules, a score of indexes) made every
-- other wait. A commit now writes its documents holding only their rows, and numbers its changes as it
-- commits, in deferred triggers: the lock covers the numbering, the announcements and the commit itself.
--
-- The number of a document's last change moves from docs.rev (which the numbering would have to write a
-- second time, index and all) to doc_changes: one narrow row per stored document, with the names and the
-- scope its reading rule looks at, as doc_deletes holds them for a deletion. A reader sees there only the
-- rows of documents he may read, under the same rule.
--
-- What the lock kept in order besides the numbers is now kept by the rows themselves:
--   - a commit's time is taken once its documents are locked, after their stored times and after the last
--     finished commit's, so that a document's times only move forward;
--   - a commit that writes under a top-level document it does not write itself holds that document (FOR KEY
--     SHARE), so that its scope cannot change hands meanwhile; rows are locked in the order of their paths;
--   - a document that was missing when its commit opened and that another commit has created since is not
--     overwritten: the commit fails as a conflict (SQLSTATE 40001) and is sent again;
--   - two players of a gym given one e-mail address at the same moment wait for each other's check;
--   - a second sending of a batch waits for the first at the key of doc_applied_batches, as before.

CREATE TABLE doc_changes (
  path text COLLATE "C" PRIMARY KEY,
  rev bigint NOT NULL,
  parent text COLLATE "C" NOT NULL,
  id text COLLATE "C" NOT NULL,
  root text COLLATE "C" GENERATED ALWAYS AS (split_part(path, '/', 1)) STORED,
  scope_gym text COLLATE "C",
  scope_coach text COLLATE "C",
  scope_player text COLLATE "C"
);
CREATE INDEX doc_changes_by_rev ON doc_changes (rev);
INSERT INTO doc_changes (path, rev, parent, id, scope_gym, scope_coach, scope_player)
  SELECT d.path, d.rev, d.parent, d.id, d.scope_gym, d.scope_coach, d.scope_player FROM docs d;
ANALYZE doc_changes;

DROP TRIGGER IF EXISTS docs_number ON docs;
DROP TRIGGER IF EXISTS docs_announce ON docs;
DROP TRIGGER IF EXISTS docs_deleted ON docs;
DROP FUNCTION IF EXISTS doc_number_change();
DROP FUNCTION IF EXISTS doc_announce_change();
DROP FUNCTION IF EXISTS doc_record_delete();
ALTER TABLE docs DROP COLUMN rev;

ALTER TABLE doc_changes OWNER TO "@db@_definer";
REVOKE ALL ON doc_changes FROM PUBLIC;
GRANT SELECT ON doc_changes TO "@db@_app";
ALTER TABLE doc_changes ENABLE ROW LEVEL SECURITY;
-- The trimming locks the rows it deletes.
GRANT UPDATE ON doc_deletes, doc_applied_batches TO "@db@_definer";
