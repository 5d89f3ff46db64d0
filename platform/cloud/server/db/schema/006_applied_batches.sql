-- Batches a client queued while offline and sent later carry an id of their own, recorded here in the
-- transaction that applies them. When the acknowledgement of a commit is lost (the connection breaks after the
-- server committed), the client sends the batch again; the id is then known, and the batch is not applied a
-- second time. The ids are random, 128 bits, so one user cannot guess another's.
CREATE TABLE doc_applied_batches (
  batch_id text COLLATE "C" PRIMARY KEY,
  applied_at timestamptz NOT NULL DEFAULT clock_timestamp()
);

GRANT INSERT ON doc_applied_batches TO "@db@_app";
