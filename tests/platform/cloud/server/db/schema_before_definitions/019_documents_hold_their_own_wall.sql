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

-- Whether a document's four names agree: a collection path of an odd number of segments, an id of one, the
-- collection its parent's last segment, each segment a name the store would give (not empty, ".", "..", and
-- without control characters or ones that turn the text's direction), and the path within what an index entry
-- holds.
CREATE FUNCTION doc_identity_holds(p_path text, p_parent text, p_collection_id text, p_id text) RETURNS boolean
  LANGUAGE sql IMMUTABLE PARALLEL SAFE SET search_path = pg_catalog AS $$
  SELECT p_id <> '' AND strpos(p_id, '/') = 0 AND p_parent <> ''
     AND p_path = p_parent || '/' || p_id
     AND p_collection_id = regexp_replace(p_parent, '^.*/', '')
     AND (length(p_parent) - length(replace(p_parent, '/', ''))) % 2 = 0
     AND octet_length(p_path) <= 1024
     AND strpos('/' || p_path || '/', '//') = 0
     AND strpos('/' || p_path || '/', '/./') = 0
     AND strpos('/' || p_path || '/', '/../') = 0
     AND p_path !~ '[\x01-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]' $$;

-- For what is written from now on; rows written before stay as they are.
ALTER TABLE docs ADD CONSTRAINT docs_identity CHECK (doc_identity_holds(path, parent, collection_id, id)) NOT VALID;

CREATE FUNCTION doc_keep_identity() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  IF (NEW.path, NEW.parent, NEW.collection_id, NEW.id) IS DISTINCT FROM
     (OLD.path, OLD.parent, OLD.collection_id, OLD.id) THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000',
      MESSAGE = 'invalid-argument: a document keeps its path; write a new one and delete the old one';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER docs_keep_identity BEFORE UPDATE ON docs FOR EACH ROW EXECUTE FUNCTION doc_keep_identity();

-- ---------------------------------------------------------------------------------------------------------
-- Documents: the commit's time, the change lock and the record of applied batches, reached through functions.

-- How long deletions and applied batches are kept for desktops that were away.
CREATE FUNCTION doc_history_keeps() RETURNS interval
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS $$ SELECT interval '30 days' $$;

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

-- Trims a few of the oldest records past the horizon; called under the change lock by every commit.
CREATE FUNCTION doc_trim_history() RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  oldest constant timestamptz := now() - public.doc_history_keeps();
  trimmed bigint;
BEGIN
  WITH gone AS (
    DELETE FROM public.doc_deletes x
     WHERE x.ctid = ANY (ARRAY(SELECT y.ctid FROM public.doc_deletes y
                                WHERE y.deleted_at < oldest AND y.root NOT IN ('users', 'tenants')
                                ORDER BY y.deleted_at LIMIT 100))
    RETURNING x.rev)
  SELECT max(rev) INTO trimmed FROM gone;
  IF trimmed IS NOT NULL THEN
    UPDATE public.doc_history_horizon SET rev = greatest(rev, trimmed);
  END IF;
  DELETE FROM public.doc_applied_batches b
   WHERE b.ctid = ANY (ARRAY(SELECT c.ctid FROM public.doc_applied_batches c WHERE c.applied_at < oldest
                              ORDER BY c.applied_at LIMIT 100));
END $$;

-- Opens a commit: takes the change lock and returns its time, after every earlier commit's, as microseconds
-- since the epoch.
CREATE OR REPLACE FUNCTION doc_begin_commit() RETURNS bigint
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public
  AS $$
DECLARE
  at timestamptz;
BEGIN
  PERFORM public.doc_take_change_lock();
  UPDATE public.doc_clock SET last_commit = greatest(date_trunc('microseconds', clock_timestamp()),
                                                     last_commit + interval '1 microsecond')
    RETURNING last_commit INTO at;
  PERFORM public.doc_trim_history();
  RETURN (extract(epoch FROM at) * 1000000)::bigint;
END $$;

-- The time of the commit under way: the one doc_begin_commit gave this transaction (the clock's row is then
-- this transaction's own), or a new one.
CREATE FUNCTION doc_commit_time() RETURNS timestamptz
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  at timestamptz;
BEGIN
  SELECT c.last_commit INTO at FROM public.doc_clock c WHERE c.xmin = pg_current_xact_id()::xid;
  IF NOT FOUND THEN
    at := 'epoch'::timestamptz + public.doc_begin_commit() * interval '1 microsecond';
  END IF;
  RETURN at;
END $$;

-- A written document's times are its commit's; a scope carried down by doc_carry_scope changes neither. A
-- document takes at most 1 MiB.
CREATE FUNCTION doc_stamp() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  at timestamptz;
BEGIN
  IF pg_column_size(NEW.data) > 1048576 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a document takes at most 1 MiB';
  END IF;
  IF TG_OP = 'UPDATE' AND pg_trigger_depth() > 1 THEN
    NEW.create_time := OLD.create_time;
    NEW.update_time := OLD.update_time;
    RETURN NEW;
  END IF;
  at := public.doc_commit_time();
  NEW.update_time := at;
  NEW.create_time := CASE WHEN TG_OP = 'INSERT' THEN at ELSE OLD.create_time END;
  RETURN NEW;
END $$;
CREATE TRIGGER docs_stamp BEFORE INSERT OR UPDATE ON docs FOR EACH ROW EXECUTE FUNCTION doc_stamp();

-- Numbering a change takes the change lock as the definer: users hold no advisory lock of their own.
CREATE OR REPLACE FUNCTION doc_number_change() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public
  AS $$
BEGIN
  PERFORM public.doc_take_change_lock();
  NEW.rev := nextval('public.doc_rev_seq');
  RETURN NEW;
END $$;

-- Records batch `batch_id` as applied in this commit (under the change lock, so that a second sending of the
-- batch waits for the first); false when a commit recorded it before.
CREATE FUNCTION doc_record_batch(batch_id text) RETURNS boolean
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF batch_id IS NULL OR octet_length(batch_id) NOT BETWEEN 1 AND 128 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch needs an id of 1 to 128 bytes';
  END IF;
  PERFORM public.doc_commit_time();
  INSERT INTO public.doc_applied_batches (batch_id) VALUES (doc_record_batch.batch_id) ON CONFLICT DO NOTHING;
  RETURN FOUND;
END $$;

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

-- The operator (a superuser: `korvane-cloud documents`, the tests' set-ups) writes through the same functions
-- and acts for no account: row security lets him past, as it lets a superuser past everywhere.
CREATE FUNCTION rls_operator() RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT coalesce((SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = session_user), false) $$;
CREATE POLICY docs_operator ON docs FOR ALL TO "@db@_doc_writer"
  USING ((SELECT public.rls_operator())) WITH CHECK ((SELECT public.rls_operator()));

-- The documents at `paths` a batch writes, locked until the transaction ends; those the caller may not
-- change are left out.
CREATE FUNCTION doc_lock_for_write(paths text[])
  RETURNS TABLE (path text, data text, create_micros bigint, update_micros bigint)
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF cardinality(paths) > 500 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch holds at most 500 writes';
  END IF;
  RETURN QUERY
    SELECT d.path::text, d.data::text, (extract(epoch FROM d.create_time) * 1000000)::bigint,
           (extract(epoch FROM d.update_time) * 1000000)::bigint
      FROM public.docs d WHERE d.path = ANY (paths) ORDER BY d.path FOR UPDATE OF d;
END $$;

-- Stores each {"path": ..., "data": {...}} of `documents`, new or replacing the stored body; the names come
-- from the path.
CREATE FUNCTION doc_store(documents jsonb) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF jsonb_typeof(documents) IS DISTINCT FROM 'array' OR jsonb_array_length(documents) > 500 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch holds at most 500 writes';
  END IF;
  INSERT INTO public.docs AS d (path, parent, collection_id, id, data, create_time, update_time, rev)
  SELECT x.path, x.parent, regexp_replace(x.parent, '^.*/', ''), regexp_replace(x.path, '^.*/', ''), x.data,
         now(), now(), 0
    FROM (SELECT r.path, regexp_replace(r.path, '/[^/]*$', '') AS parent, r.data
            FROM jsonb_to_recordset(documents) AS r(path text, data jsonb)) x
  ON CONFLICT (path) DO UPDATE SET data = EXCLUDED.data, update_time = EXCLUDED.update_time;
END $$;

-- Deletes the documents at `paths` the caller may delete; how many went.
CREATE FUNCTION doc_remove(paths text[]) RETURNS bigint
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  removed bigint;
BEGIN
  IF cardinality(paths) > 500 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch holds at most 500 writes';
  END IF;
  DELETE FROM public.docs d WHERE d.path = ANY (paths);
  GET DIAGNOSTICS removed = ROW_COUNT;
  RETURN removed;
END $$;

-- ---------------------------------------------------------------------------------------------------------
-- Documents: the rules of the gyms' people.

-- The role of the caller's account (his user's, when a device credential logged in): who uploads and sends.
CREATE FUNCTION rls_account_role() RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT u.role_name FROM public.app_users u WHERE u.uid = public.rls_uid() $$;

-- The player's own document: the one of gym `gym` holding his e-mail address (doc_guard keeps it the only one).
CREATE FUNCTION account_player_document(email text, gym text) RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT d.id FROM public.docs d
   WHERE d.parent = 'players' AND d.f_email = account_player_document.email
     AND d.f_tenant_id = account_player_document.gym
   ORDER BY d.create_time, d.path LIMIT 1 $$;

CREATE OR REPLACE FUNCTION rls_player() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  me := public.rls_account();
  IF me.kind IS DISTINCT FROM 'player' THEN
    RETURN NULL;
  END IF;
  RETURN public.account_player_document(me.email, me.gym);
END $$;

-- Clicks on advertisements in the last minute, one row each, kept for that minute.
CREATE TABLE doc_ad_clicks (
  ad text COLLATE "C" NOT NULL,
  clicker text COLLATE "C" NOT NULL,
  at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX doc_ad_clicks_by_clicker ON doc_ad_clicks (ad, clicker, at);

-- How many clicks one player counts on one advertisement per minute.
CREATE FUNCTION doc_ad_clicks_per_minute() RETURNS integer
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS $$ SELECT 5 $$;

-- Counts one click of the caller on advertisement `ad`; refuses past the minute's allowance.
CREATE FUNCTION doc_count_ad_click(ad text) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  who constant text := public.rls_account_role();
BEGIN
  DELETE FROM public.doc_ad_clicks c WHERE c.ad = doc_count_ad_click.ad AND c.at < now() - interval '1 minute';
  IF (SELECT count(*) FROM public.doc_ad_clicks c WHERE c.ad = doc_count_ad_click.ad AND c.clicker = who)
     >= public.doc_ad_clicks_per_minute() THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000',
      MESSAGE = 'resource-exhausted: an advertisement counts a few clicks of a player per minute';
  END IF;
  INSERT INTO public.doc_ad_clicks (ad, clicker) VALUES (doc_count_ad_click.ad, who);
END $$;

-- Fills in a written document's scope and checks the fields its writer may change (as in 007), and besides:
-- a device token is its own person's to write, a player's e-mail address names one player of his gym, a coach
-- plans for his own players, and a player's clicks are counted at a human pace.
CREATE OR REPLACE FUNCTION doc_guard() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  -- Generated columns (root, the f_* fields) are not computed yet before the row is stored.
  root text := split_part(NEW.path, '/', 1);
  scope record;
  kind text;
  changed text[];
  plan_kind text;
  token text;
  email text;
  player_coach text;
BEGIN
  -- Scope updates the server makes itself (doc_carry_scope) when a top-level document changes hands: no
  -- client writes documents from within a trigger.
  IF pg_trigger_depth() > 1 THEN
    RETURN NEW;
  END IF;
  scope := public.doc_scope(NEW.path, NEW.parent, NEW.data);
  NEW.scope_gym := scope.gym;
  NEW.scope_coach := scope.coach;
  NEW.scope_player := scope.player;
  IF TG_OP = 'INSERT' AND strpos(NEW.parent, '/') = 0
     AND NOT EXISTS (SELECT 1 FROM public.doc_existing(ARRAY[NEW.path])) THEN
    IF root IN ('players', 'programs') THEN
      PERFORM public.doc_mark('scope', NEW.path, scope.gym, scope.coach, scope.player);
    END IF;
    plan_kind := CASE NEW.parent WHEN 'programs' THEN 'Workouts' WHEN 'diets' THEN 'Diets'
                                 WHEN 'supplements' THEN 'Supplements' END;
    IF plan_kind IS NOT NULL AND scope.gym IS NOT NULL THEN
      PERFORM public.doc_mark('plan', scope.gym || '/' || plan_kind, NULL, NULL, NULL);
    END IF;
  END IF;

  kind := public.rls_kind();
  IF kind IS NULL OR kind = 'super' THEN
    -- Not a user (the operator, the migrations) or the administrator.
    RETURN NEW;
  END IF;
  IF TG_OP = 'INSERT' THEN
    -- The client writes with INSERT .. ON CONFLICT DO UPDATE: the proposed row of a stored document is
    -- checked as the update that follows it.
    IF EXISTS (SELECT 1 FROM public.doc_existing(ARRAY[NEW.path])) THEN
      RETURN NEW;
    END IF;
    changed := ARRAY(SELECT jsonb_object_keys(NEW.data));
  ELSE
    changed := public.doc_changed_keys(OLD.data, NEW.data);
  END IF;

  -- A device token is written by the person whose document it is (his program registers his device).
  token := public.doc_text(NEW.data -> 'fcm_token');
  IF 'fcm_token' = ANY (changed) AND coalesce(token, '') <> ''
     AND NEW.path IS DISTINCT FROM 'players/' || public.rls_player()
     AND NEW.path IS DISTINCT FROM 'users/' || public.rls_uid() THEN
    PERFORM public.doc_refuse('a device token is written by its own person''s program');
  END IF;
  -- One player of a gym per e-mail address: the one its account signs in as.
  IF NEW.parent = 'players' AND changed && ARRAY['email', 'tenantId'] THEN
    email := public.doc_text(NEW.data -> 'email');
    IF email IS NOT NULL AND EXISTS (
         SELECT 1 FROM public.docs d
          WHERE d.parent = 'players' AND d.f_email = email AND d.path <> NEW.path
            AND d.f_tenant_id IS NOT DISTINCT FROM public.doc_text(NEW.data -> 'tenantId')) THEN
      PERFORM public.doc_refuse('another player of this gym has this e-mail address');
    END IF;
  END IF;
  -- A coach plans for his own players.
  IF kind = 'coach' AND NEW.parent IN ('programs', 'diets', 'supplements')
     AND changed && ARRAY['playerId', 'coachId', 'tenantId'] THEN
    SELECT d.f_coach_id INTO player_coach FROM public.docs d
     WHERE d.parent = 'players' AND d.id = public.doc_text(NEW.data -> 'playerId')
       AND d.f_tenant_id = scope.gym;
    IF player_coach IS DISTINCT FROM public.rls_uid() THEN
      PERFORM public.doc_refuse('a coach writes plans for his own players only');
    END IF;
  END IF;

  IF kind = 'owner' AND NEW.parent = 'users' AND public.doc_text(NEW.data -> 'role') IS DISTINCT FROM 'coach' THEN
    PERFORM public.doc_refuse('a gym owner keeps records of coaches only');
  END IF;
  IF TG_OP = 'INSERT' THEN
    -- A new document is held to what each role may create here (the insert policy admits what the update
    -- policy does, for the upserts).
    IF kind = 'owner' AND root NOT IN ('users', 'players', 'programs', 'diets', 'supplements', 'exercises',
                                       'help_requests') THEN
      PERFORM public.doc_refuse('a gym owner does not create this document');
    ELSIF kind = 'coach' AND root NOT IN ('players', 'programs', 'diets', 'supplements', 'exercises',
                                          'help_requests') THEN
      PERFORM public.doc_refuse('a coach does not create this document');
    ELSIF kind = 'player' AND (NEW.parent <> 'help_requests'
                               OR scope.coach IS DISTINCT FROM public.rls_player_coach()) THEN
      PERFORM public.doc_refuse('a player creates only help requests to his own coach');
    END IF;
    RETURN NEW;
  END IF;

  IF NEW.parent = 'tenants' THEN
    IF kind = 'owner' AND changed && ARRAY['isActive', 'type', 'email', 'createdAt', 'canSendMessages',
                                           'hasWorkouts', 'hasDiets', 'hasSupplements', 'maxWorkouts',
                                           'maxDiets', 'maxSupplements', 'allowedCrmBranches'] THEN
      PERFORM public.doc_refuse('the quotas and switches of a gym are the administrator''s');
    END IF;
    IF kind <> 'owner' AND NOT changed <@ ARRAY['usedWorkouts', 'usedDiets', 'usedSupplements'] THEN
      PERFORM public.doc_refuse('only the gym owner and the administrator edit the gym');
    END IF;
    PERFORM public.doc_check_counters(OLD.data, NEW.data, NEW.id, changed);
  ELSIF NEW.parent = 'users' THEN
    IF kind = 'owner' AND public.doc_text(NEW.data -> 'role') IS DISTINCT FROM 'coach' THEN
      PERFORM public.doc_refuse('a gym owner keeps records of coaches only');
    END IF;
    IF kind = 'coach' AND changed && ARRAY['role', 'tenantId', 'branch', 'email', 'isActive', 'canManageWorkouts',
                                           'canManageDiets', 'canManageSupplements'] THEN
      PERFORM public.doc_refuse('a coach cannot change his own rights, gym or role');
    END IF;
  ELSIF kind = 'player' THEN
    IF NEW.parent = 'players' THEN
      IF NOT changed <@ ARRAY['age', 'weight', 'height', 'profileUrl', 'fcm_token', 'last_active', 'platform',
                              'language'] THEN
        PERFORM public.doc_refuse('a player changes only his figures, photo, language and device');
      END IF;
    ELSIF NEW.collection_id = 'daily_workouts' AND root = 'programs' THEN
      IF NOT changed <@ ARRAY['completionTimes'] THEN
        PERFORM public.doc_refuse('a player only ticks his exercises');
      END IF;
    ELSIF NEW.parent = 'ads' THEN
      IF NOT changed <@ ARRAY['clicks', 'notificationClicks']
         OR EXISTS (SELECT 1 FROM unnest(changed) k
                     WHERE public.doc_whole(NEW.data, k, NULL) IS DISTINCT FROM
                           public.doc_whole(OLD.data, k, 0) + 1) THEN
        PERFORM public.doc_refuse('an advertisement''s click counter moves by one');
      END IF;
      PERFORM public.doc_count_ad_click(NEW.path);
    ELSE
      PERFORM public.doc_refuse('a player does not edit this document');
    END IF;
  END IF;
  RETURN NEW;
END $$;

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

DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('rls_operator', 'doc_take_change_lock', 'doc_trim_history', 'doc_begin_commit',
                                'doc_commit_time', 'doc_stamp', 'doc_number_change', 'doc_record_batch',
                                'account_player_document', 'rls_account_role', 'doc_count_ad_click')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('doc_lock_for_write', 'doc_store', 'doc_remove')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_doc_writer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
GRANT EXECUTE ON FUNCTION rls_operator() TO "@db@_doc_writer";
GRANT EXECUTE ON FUNCTION doc_begin_commit(), doc_record_batch(text), doc_lock_for_write(text[]), doc_store(jsonb),
  doc_remove(text[]), rls_account_role() TO "@db@_app";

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
