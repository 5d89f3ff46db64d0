-- Documents written before their identity was checked (docs_identity, 019) are checked too. A row whose names
-- do not agree cannot be reached by the rules, which read a document by its path and its parent; it is moved,
-- whole, to docs_quarantine for the operator to look at (each named in the migration's notices), with a
-- deletion recorded as for any document removed. Then the check holds for every row.

CREATE TABLE docs_quarantine AS SELECT now() AS quarantined_at, d.* FROM docs d WITH NO DATA;
REVOKE ALL ON docs_quarantine FROM PUBLIC;

DO $$
DECLARE
  bad record;
BEGIN
  FOR bad IN SELECT d.path FROM docs d WHERE doc_identity_holds(d.path, d.parent, d.collection_id, d.id) IS FALSE
  LOOP
    RAISE NOTICE 'document % does not hold its identity: moved to docs_quarantine', bad.path;
    INSERT INTO docs_quarantine SELECT now(), d.* FROM docs d WHERE d.path = bad.path;
    DELETE FROM docs d WHERE d.path = bad.path;
  END LOOP;
END $$;

-- Deletions are numbered as their transaction commits (033): on a database that has that change already, the
-- table cannot be altered while their numbering waits.
SET CONSTRAINTS ALL IMMEDIATE;
ALTER TABLE docs VALIDATE CONSTRAINT docs_identity;
