-- Who may read and write which document, file and push request, enforced by the server for every user.
--
-- The caller is the account that logged in (or whose device credential did), looked up once per statement
-- by the small functions below. Every document gets the scope it belongs to: its gym, its coach and its
-- player, taken from its own fields for a top-level document and from its top-level document for one in a
-- subcollection (a program's days, a player's measurements and reports). The policies compare those
-- scope columns, and the typed columns the screens filter on keep their indexes under row security.
--
--   super administrator  everything.
--   gym owner            his gym's documents: its `tenants` document (not the quotas and switches the
--                        administrator sets), its coaches' records, players, plans, programs, exercises,
--                        help requests and what lies under them.
--   coach                his gym's `tenants` document (read; the plan counters by one with a new plan), its
--                        exercise library (read; his own exercises written), his own record (not his rights,
--                        gym or role), his own players and everything under them, his help requests.
--   player               his own `players` document (only the fields the player app writes), his programs,
--                        plans and their days (ticks only), his help requests (created), his gym's document
--                        and exercise library (read), his coach's record (read), the advertisements aimed at
--                        his gym or at all (read; click counters by one); he deletes his own data.
-- Everyone reads his own `users` record. Any other collection (settings and the like) is the super
-- administrator's alone. Listeners hear only change numbers; the change feed shows each user the changes and
-- deletions of what he may read. Files and push requests follow the same roles (see their sections).
--
-- Refusals are SQLSTATE 42501, which the client reports as "permission-denied".

-- Documents created in the current transaction that others of it depend on: the scope of a new top-level
-- document (its subcollection's documents, written in the same statement, cannot see it yet) and a new plan
-- (which lets its gym's counter move by one). Only the triggers below write here.
CREATE UNLOGGED TABLE doc_tx_marks (
  tx xid8 NOT NULL DEFAULT pg_current_xact_id(),
  kind text NOT NULL,
  key text COLLATE "C" NOT NULL,
  gym text COLLATE "C",
  coach text COLLATE "C",
  player text COLLATE "C"
);
CREATE INDEX doc_tx_marks_key ON doc_tx_marks (tx, kind, key);

ALTER TABLE docs
  ADD COLUMN root text COLLATE "C" GENERATED ALWAYS AS (split_part(path, '/', 1)) STORED,
  ADD COLUMN scope_gym text COLLATE "C",
  ADD COLUMN scope_coach text COLLATE "C",
  ADD COLUMN scope_player text COLLATE "C";
ALTER TABLE doc_deletes
  ADD COLUMN id text COLLATE "C",
  ADD COLUMN root text COLLATE "C" GENERATED ALWAYS AS (split_part(path, '/', 1)) STORED,
  ADD COLUMN scope_gym text COLLATE "C",
  ADD COLUMN scope_coach text COLLATE "C",
  ADD COLUMN scope_player text COLLATE "C";

-- Documents written before this change get their scope: top-level ones first, then those under them.
UPDATE docs SET data = data WHERE strpos(parent, '/') = 0;
UPDATE docs SET data = data WHERE strpos(parent, '/') > 0;

-- The policies. The same reading rule serves documents and deletions; everyone reads his own `users` record
-- (the start-up reads it to choose the home screen).
ALTER TABLE docs ENABLE ROW LEVEL SECURITY;
ALTER TABLE doc_deletes ENABLE ROW LEVEL SECURITY;

-- Deletions are recorded by the server alone.
REVOKE INSERT ON doc_deletes FROM "@db@_app";

-- Files: an object belongs to the gym of whoever first stored it. The gym's owner and coaches reach its
-- objects, anyone his own uploads, a player his photo and progress pictures; a player stores only his photo.
-- Download addresses (read_file_info, read_file_chunk) still serve whoever holds an object's token.
ALTER TABLE files ADD COLUMN gym text COLLATE "C";

ALTER TABLE files ENABLE ROW LEVEL SECURITY;
ALTER TABLE file_chunks ENABLE ROW LEVEL SECURITY;

-- Ownership and rights of what this change made.
ALTER TABLE doc_tx_marks OWNER TO "@db@_definer";
REVOKE ALL ON doc_tx_marks FROM PUBLIC;
GRANT SELECT ON docs TO "@db@_definer";
GRANT UPDATE (scope_gym, scope_coach, scope_player) ON docs TO "@db@_definer";
GRANT INSERT ON doc_deletes TO "@db@_definer";
GRANT USAGE ON SEQUENCE doc_rev_seq TO "@db@_definer";
GRANT SELECT, UPDATE ON doc_clock TO "@db@_definer";
