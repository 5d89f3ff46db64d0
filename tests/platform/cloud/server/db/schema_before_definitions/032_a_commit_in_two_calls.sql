-- A commit holds the change lock from its opening to its end, and every commit of the network waits for it.
-- It reached the database up to six times under the lock (open, record the batch, lock the rows, look for
-- hidden ones, delete, store); it now opens in one call and writes in another. The older functions stay for
-- servers that still call them.
--
-- The rules the triggers check on every written row read a document by its path where they scanned a
-- collection: a player is `players/<id>` (an id holds no '/', and docs_identity ties a path to its parent and
-- id), and whether a document is stored is one look-up of its key. The marks of finished transactions
-- (doc_tx_marks) are swept as a commit opens, before it takes the lock, rather than by its first mark under it.

-- Sweeps the marks of transactions every running one has outlived, once per transaction: as a commit opens,
-- before the lock, where the mark it leaves ('swept', which no rule reads) spares the sweep of doc_mark under
-- it; or before a transaction's first mark. Sweepers now run side by side: each leaves to the others the rows
-- they are deleting, rather than waiting for their transactions (one of which may wait for the lock).
CREATE FUNCTION doc_sweep_marks() RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.doc_tx_marks WHERE tx = pg_current_xact_id()) THEN
    DELETE FROM public.doc_tx_marks m
     WHERE m.ctid = ANY (ARRAY(SELECT c.ctid FROM public.doc_tx_marks c
                                WHERE c.tx < pg_snapshot_xmin(pg_current_snapshot()) FOR UPDATE SKIP LOCKED));
    INSERT INTO public.doc_tx_marks (kind, key) VALUES ('swept', '');
  END IF;
END $$;

CREATE OR REPLACE FUNCTION doc_mark(p_kind text, p_key text, p_gym text, p_coach text, p_player text)
  RETURNS void LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM public.doc_sweep_marks();
  INSERT INTO public.doc_tx_marks (kind, key, gym, coach, player) VALUES (p_kind, p_key, p_gym, p_coach, p_player);
END $$;

ALTER FUNCTION doc_sweep_marks() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_sweep_marks() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_sweep_marks() TO "@db@_doc_writer";

-- Opens a commit for the documents at `paths`: sweeps the marks, then takes the change lock and the commit's
-- time, records batch `batch_id` (none when null) and locks the stored documents the caller may change, as
-- doc_begin_commit, doc_record_batch and doc_lock_for_write do, in that order. One row per locked document, in
-- the order of their paths, then a last row without a path: the commit's time, whether the batch is new (when
-- it is not, that row is the only one and nothing else was done) and the first of `paths` that is stored but
-- that the caller may not change, whose write is refused.
CREATE FUNCTION doc_open_commit(batch_id text, paths text[])
  RETURNS TABLE (path text, data text, create_micros bigint, update_micros bigint, commit_micros bigint,
                 fresh boolean, hidden text)
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  at bigint;
  locked text[] := '{}';
  unseen text[];
BEGIN
  PERFORM public.doc_sweep_marks();
  at := public.doc_begin_commit();
  IF batch_id IS NOT NULL AND NOT public.doc_record_batch(batch_id) THEN
    commit_micros := at;
    fresh := false;
    RETURN NEXT;
    RETURN;
  END IF;
  FOR path, data, create_micros, update_micros IN SELECT * FROM public.doc_lock_for_write(paths) LOOP
    locked := locked || path;
    RETURN NEXT;
  END LOOP;
  path := NULL;
  data := NULL;
  create_micros := NULL;
  update_micros := NULL;
  commit_micros := at;
  fresh := true;
  unseen := ARRAY(SELECT unnest(paths) EXCEPT SELECT unnest(locked));
  IF cardinality(unseen) > 0 THEN
    hidden := (SELECT min(p) FROM public.doc_existing(unseen) p);
  END IF;
  RETURN NEXT;
END $$;

-- Writes a commit's documents: deletes those at `removals` the caller may delete, then, unless one of them
-- stayed, stores each {"path": ..., "data": {...}} of `documents` (none when null), as doc_remove and
-- doc_store do. How many documents were deleted.
CREATE FUNCTION doc_write(removals text[], documents jsonb) RETURNS bigint
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  removed bigint := 0;
BEGIN
  IF cardinality(removals) > 0 THEN
    removed := public.doc_remove(removals);
    IF removed < cardinality(removals) THEN
      RETURN removed;
    END IF;
  END IF;
  IF documents IS NOT NULL THEN
    PERFORM public.doc_store(documents);
  END IF;
  RETURN removed;
END $$;

ALTER FUNCTION doc_open_commit(text, text[]) OWNER TO "@db@_doc_writer";
ALTER FUNCTION doc_write(text[], jsonb) OWNER TO "@db@_doc_writer";
REVOKE ALL ON FUNCTION doc_open_commit(text, text[]), doc_write(text[], jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_open_commit(text, text[]), doc_write(text[], jsonb) TO "@db@_app";

-- A player's coach, as his `players` document names him.
CREATE OR REPLACE FUNCTION rls_player_coach() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me constant text := public.rls_player();
  coach text;
BEGIN
  SELECT d.f_coach_id INTO coach FROM public.docs d
   WHERE d.path = 'players/' || me AND d.parent = 'players' AND d.id = me;
  RETURN coach;
END $$;

-- The written document's checks, as before; a document is looked up by its path.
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
  player_id text;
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
     AND NOT EXISTS (SELECT 1 FROM public.docs d WHERE d.path = NEW.path) THEN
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
    IF EXISTS (SELECT 1 FROM public.docs d WHERE d.path = NEW.path) THEN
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
    player_id := public.doc_text(NEW.data -> 'playerId');
    SELECT d.f_coach_id INTO player_coach FROM public.docs d
     WHERE d.path = 'players/' || player_id AND d.parent = 'players' AND d.id = player_id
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
