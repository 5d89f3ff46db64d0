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

DROP TRIGGER docs_number ON docs;
DROP TRIGGER docs_announce ON docs;
DROP TRIGGER docs_deleted ON docs;
DROP FUNCTION doc_number_change();
DROP FUNCTION doc_announce_change();
DROP FUNCTION doc_record_delete();
ALTER TABLE docs DROP COLUMN rev;

ALTER TABLE doc_changes OWNER TO "@db@_definer";
REVOKE ALL ON doc_changes FROM PUBLIC;
GRANT SELECT ON doc_changes TO "@db@_app";
ALTER TABLE doc_changes ENABLE ROW LEVEL SECURITY;
-- The reading rule of documents and deletions, as it stands.
DO $$
BEGIN
  EXECUTE format('CREATE POLICY doc_changes_read ON doc_changes FOR SELECT TO %I USING (%s)', '@db@_app',
                 (SELECT pg_get_expr(p.polqual, p.polrelid) FROM pg_policy p
                   WHERE p.polname = 'doc_deletes_read' AND p.polrelid = 'public.doc_deletes'::regclass));
END $$;

-- Numbers a written or deleted document's change as its transaction commits, in commit order (the change
-- lock is held until the commit ends), and announces it.
CREATE FUNCTION doc_number_at_commit() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  number bigint;
BEGIN
  PERFORM public.doc_take_change_lock();
  number := nextval('public.doc_rev_seq');
  IF TG_OP = 'DELETE' THEN
    DELETE FROM public.doc_changes c WHERE c.path = OLD.path;
    -- A deletion keeps the deleted document's scope, so that only those who could read it learn of it.
    INSERT INTO public.doc_deletes (path, parent, rev, id, scope_gym, scope_coach, scope_player)
      VALUES (OLD.path, OLD.parent, number, OLD.id, OLD.scope_gym, OLD.scope_coach, OLD.scope_player);
    PERFORM public.doc_announce_scope(number, OLD.root, OLD.parent, OLD.scope_gym, OLD.scope_coach,
                                      OLD.scope_player);
    RETURN NULL;
  END IF;
  INSERT INTO public.doc_changes AS c (path, rev, parent, id, scope_gym, scope_coach, scope_player)
    VALUES (NEW.path, number, NEW.parent, NEW.id, NEW.scope_gym, NEW.scope_coach, NEW.scope_player)
    ON CONFLICT (path) DO UPDATE SET rev = EXCLUDED.rev, scope_gym = EXCLUDED.scope_gym,
                                     scope_coach = EXCLUDED.scope_coach, scope_player = EXCLUDED.scope_player;
  UPDATE public.doc_clock SET last_commit = NEW.update_time WHERE last_commit < NEW.update_time;
  -- A document that changed hands is announced to its old readers as well.
  IF TG_OP = 'UPDATE' AND (OLD.scope_gym, OLD.scope_coach, OLD.scope_player)
                          IS DISTINCT FROM (NEW.scope_gym, NEW.scope_coach, NEW.scope_player) THEN
    PERFORM public.doc_announce_scope(number, OLD.root, OLD.parent, OLD.scope_gym, OLD.scope_coach,
                                      OLD.scope_player);
  END IF;
  PERFORM public.doc_announce_scope(number, NEW.root, NEW.parent, NEW.scope_gym, NEW.scope_coach,
                                    NEW.scope_player);
  RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER docs_numbered AFTER INSERT OR UPDATE OR DELETE ON docs DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION doc_number_at_commit();

-- The newest change there is, whoever may read it.
CREATE OR REPLACE FUNCTION doc_latest_change() RETURNS bigint
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT greatest((SELECT coalesce(max(c.rev), 0) FROM public.doc_changes c),
                  (SELECT coalesce(max(x.rev), 0) FROM public.doc_deletes x)) $$;

-- Microseconds since the epoch.
CREATE FUNCTION doc_micros(at timestamptz) RETURNS bigint
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT SET search_path = pg_catalog AS $$
  SELECT CASE WHEN isfinite(at) THEN (extract(epoch FROM at) * 1000000)::bigint END $$;

-- The time of the commit under way, as microseconds since the epoch: taken on the first call of the
-- transaction (after the last finished commit's and after `stored_micros`, the latest stored time of the
-- documents it writes) and the same on every later one.
CREATE FUNCTION doc_take_commit_time(stored_micros bigint) RETURNS bigint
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

-- Kept for servers that still open a commit in several calls: the commit's time, without the lock.
CREATE OR REPLACE FUNCTION doc_begin_commit() RETURNS bigint
  LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT public.doc_take_commit_time(NULL) $$;

CREATE OR REPLACE FUNCTION doc_commit_time() RETURNS timestamptz
  LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT 'epoch'::timestamptz + public.doc_take_commit_time(NULL) * interval '1 microsecond' $$;

-- A second sending of the batch waits at the table's key for the first to end.
CREATE OR REPLACE FUNCTION doc_record_batch(batch_id text) RETURNS boolean
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF batch_id IS NULL OR octet_length(batch_id) NOT BETWEEN 1 AND 128 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch needs an id of 1 to 128 bytes';
  END IF;
  INSERT INTO public.doc_applied_batches (batch_id) VALUES (doc_record_batch.batch_id) ON CONFLICT DO NOTHING;
  RETURN FOUND;
END $$;

-- Trims a few of the oldest records past the horizon, as a commit opens; commits that open side by side
-- leave each other the rows they are deleting.
CREATE OR REPLACE FUNCTION doc_trim_history() RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  oldest constant timestamptz := now() - public.doc_history_keeps();
  trimmed bigint;
BEGIN
  WITH gone AS (
    DELETE FROM public.doc_deletes x
     WHERE x.ctid = ANY (ARRAY(SELECT y.ctid FROM public.doc_deletes y
                                WHERE y.deleted_at < oldest AND y.root NOT IN ('users', 'tenants')
                                ORDER BY y.deleted_at LIMIT 100 FOR UPDATE SKIP LOCKED))
    RETURNING x.rev)
  SELECT max(rev) INTO trimmed FROM gone;
  IF trimmed IS NOT NULL THEN
    UPDATE public.doc_history_horizon SET rev = greatest(rev, trimmed);
  END IF;
  DELETE FROM public.doc_applied_batches b
   WHERE b.ctid = ANY (ARRAY(SELECT c.ctid FROM public.doc_applied_batches c WHERE c.applied_at < oldest
                              ORDER BY c.applied_at LIMIT 100 FOR UPDATE SKIP LOCKED));
END $$;

-- Holds the stored top-level document at `path` (whoever may read it) until the transaction ends, so that
-- what is written under it keeps the scope it reads there.
CREATE FUNCTION doc_hold_top(path text) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM 1 FROM public.docs d WHERE d.path = doc_hold_top.path FOR KEY SHARE;
END $$;

-- Opens a commit for the documents at `paths`, as before (see 032), without the change lock: sweeps the
-- marks and trims the history, records the batch, locks the stored documents the caller may change and the
-- top-level documents above the others, in the order of their paths, then takes the commit's time.
CREATE OR REPLACE FUNCTION doc_open_commit(batch_id text, paths text[])
  RETURNS TABLE (path text, data text, create_micros bigint, update_micros bigint, commit_micros bigint,
                 fresh boolean, hidden text)
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  locked text[] := '{}';
  latest bigint;
  unseen text[];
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
    FOR path, data, create_micros, update_micros IN
        SELECT * FROM public.doc_lock_for_write(CASE WHEN next IS NULL THEN paths ELSE ARRAY[next] END) LOOP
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
  unseen := ARRAY(SELECT unnest(paths) EXCEPT SELECT unnest(locked));
  IF cardinality(unseen) > 0 THEN
    hidden := (SELECT min(p) FROM public.doc_existing(unseen) p);
  END IF;
  RETURN NEXT;
END $$;

-- Stores each {"path": ..., "data": {...}, "stored": ...} of `documents`, new or replacing the stored body.
-- "stored" tells whether the document was stored when the commit opened (and so is locked now); one that
-- was not and that another commit has created since is not overwritten. Without it (a server from before),
-- a stored document is replaced.
CREATE OR REPLACE FUNCTION doc_store(documents jsonb) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  replaceable text[];
  written bigint;
BEGIN
  IF jsonb_typeof(documents) IS DISTINCT FROM 'array' OR jsonb_array_length(documents) > 500 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch holds at most 500 writes';
  END IF;
  replaceable := ARRAY(SELECT r.path FROM jsonb_to_recordset(documents) AS r(path text, stored boolean)
                        WHERE r.stored IS NOT FALSE);
  INSERT INTO public.docs AS d (path, parent, collection_id, id, data, create_time, update_time)
  SELECT x.path, x.parent, regexp_replace(x.parent, '^.*/', ''), regexp_replace(x.path, '^.*/', ''), x.data,
         now(), now()
    FROM (SELECT r.path, regexp_replace(r.path, '/[^/]*$', '') AS parent, r.data
            FROM jsonb_to_recordset(documents) AS r(path text, data jsonb)) x
  ON CONFLICT (path) DO UPDATE SET data = EXCLUDED.data, update_time = EXCLUDED.update_time
    WHERE d.path = ANY (replaceable);
  GET DIAGNOSTICS written = ROW_COUNT;
  IF written < jsonb_array_length(documents) THEN
    RAISE EXCEPTION USING ERRCODE = '40001',
      MESSAGE = 'a document this batch creates was created by another commit meanwhile';
  END IF;
END $$;

-- Two players of one gym are never given one e-mail address: the check of a player's address (doc_guard,
-- whose trigger comes after this one) waits for any other check of the same address in the gym to commit.
CREATE FUNCTION doc_hold_player_email() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(hashtextextended(
    'player_email:' || coalesce(public.doc_text(NEW.data -> 'tenantId'), '') || '/'
    || public.doc_text(NEW.data -> 'email'), 0));
  RETURN NEW;
END $$;
CREATE TRIGGER docs_email_held BEFORE INSERT OR UPDATE ON docs FOR EACH ROW
  WHEN (NEW.parent = 'players' AND jsonb_typeof(NEW.data -> 'email') = 'string')
  EXECUTE FUNCTION doc_hold_player_email();

-- The new functions are the definer's; those replaced keep their owners and rights.
DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('doc_number_at_commit', 'doc_take_commit_time', 'doc_hold_top',
                                'doc_hold_player_email')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
-- The trimming locks the rows it deletes.
GRANT UPDATE ON doc_deletes, doc_applied_batches TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_micros(timestamptz) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_micros(timestamptz) TO "@db@_definer";
-- What the opening of a commit calls besides what it called before.
GRANT EXECUTE ON FUNCTION doc_take_commit_time(bigint), doc_hold_top(text), doc_trim_history() TO "@db@_doc_writer";
