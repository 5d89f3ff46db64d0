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

-- The caller's account; all fields null for a role that is not a live, enabled account. In PL/pgSQL, so
-- that each session plans these lookups once.
CREATE FUNCTION rls_account(OUT uid text, OUT kind text, OUT gym text, OUT email text)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  SELECT u.uid, u.kind, u.tenant_id, u.email INTO uid, kind, gym, email FROM public.app_users u
   WHERE u.role_name = session_user AND u.deleted_at IS NULL AND NOT u.disabled;
  IF NOT FOUND THEN
    SELECT u.uid, u.kind, u.tenant_id, u.email INTO uid, kind, gym, email
      FROM public.app_devices d JOIN public.app_users u ON u.role_name = d.user_role
     WHERE d.role_name = session_user AND d.revoked_at IS NULL AND u.deleted_at IS NULL AND NOT u.disabled;
  END IF;
END $$;

CREATE FUNCTION rls_uid() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN (public.rls_account()).uid;
END $$;
CREATE FUNCTION rls_kind() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN (public.rls_account()).kind;
END $$;
CREATE FUNCTION rls_gym() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN (public.rls_account()).gym;
END $$;

-- A player's own `players` document: the one of his gym holding his e-mail address.
CREATE FUNCTION rls_player() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
  found_id text;
BEGIN
  me := public.rls_account();
  IF me.kind IS DISTINCT FROM 'player' THEN
    RETURN NULL;
  END IF;
  SELECT d.id INTO found_id FROM public.docs d
   WHERE d.parent = 'players' AND d.f_email = me.email AND d.f_tenant_id = me.gym ORDER BY d.path LIMIT 1;
  RETURN found_id;
END $$;

-- A player's coach, as his `players` document names him.
CREATE FUNCTION rls_player_coach() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  coach text;
BEGIN
  SELECT d.f_coach_id INTO coach FROM public.docs d WHERE d.parent = 'players' AND d.id = public.rls_player();
  RETURN coach;
END $$;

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

CREATE FUNCTION doc_mark(p_kind text, p_key text, p_gym text, p_coach text, p_player text) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  -- Marks of transactions every running one has outlived are of no use any more.
  DELETE FROM public.doc_tx_marks WHERE tx < pg_snapshot_xmin(pg_current_snapshot());
  INSERT INTO public.doc_tx_marks (kind, key, gym, coach, player) VALUES (p_kind, p_key, p_gym, p_coach, p_player);
END $$;

-- Takes one new plan of `p_kind` in gym `p_gym` made in this transaction; false when there is none left.
CREATE FUNCTION doc_take_plan_mark(p_gym text, p_kind text) RETURNS boolean
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  taken integer;
BEGIN
  DELETE FROM public.doc_tx_marks m
   WHERE m.ctid = (SELECT ctid FROM public.doc_tx_marks
                    WHERE tx = pg_current_xact_id() AND kind = 'plan' AND key = p_gym || '/' || p_kind LIMIT 1);
  GET DIAGNOSTICS taken = ROW_COUNT;
  RETURN taken > 0;
END $$;

-- The gym, coach and player a document belongs to.
CREATE FUNCTION doc_scope(p_path text, p_parent text, p_data jsonb, OUT gym text, OUT coach text,
                          OUT player text)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  root text := split_part(p_path, '/', 1);
  top text;
  id text := split_part(p_path, '/', 2);
BEGIN
  IF strpos(p_parent, '/') > 0 THEN
    top := root || '/' || id;
    SELECT m.gym, m.coach, m.player INTO gym, coach, player FROM public.doc_tx_marks m
     WHERE m.tx = pg_current_xact_id() AND m.kind = 'scope' AND m.key = top LIMIT 1;
    IF NOT FOUND THEN
      SELECT d.scope_gym, d.scope_coach, d.scope_player INTO gym, coach, player FROM public.docs d
       WHERE d.path = top;
    END IF;
    RETURN;
  END IF;
  CASE root
    WHEN 'tenants' THEN gym := id;
    WHEN 'users' THEN gym := public.doc_text(p_data -> 'tenantId'); coach := id;
    WHEN 'players' THEN
      gym := public.doc_text(p_data -> 'tenantId'); coach := public.doc_text(p_data -> 'coachId'); player := id;
    WHEN 'programs', 'diets', 'supplements' THEN
      gym := public.doc_text(p_data -> 'tenantId'); coach := public.doc_text(p_data -> 'coachId');
      player := public.doc_text(p_data -> 'playerId');
    WHEN 'exercises' THEN
      gym := public.doc_text(p_data -> 'tenantId'); coach := public.doc_text(p_data -> 'coachId');
    WHEN 'help_requests' THEN
      gym := public.doc_text(p_data -> 'gymId'); coach := public.doc_text(p_data -> 'coachId');
      player := public.doc_text(p_data -> 'playerId');
    WHEN 'ads' THEN gym := nullif(public.doc_text(p_data -> 'targetTenantId'), '');
    ELSE NULL;
  END CASE;
END $$;

-- Whether each of `paths` is a stored document, whoever may read it: a write or read the caller's rights
-- hide is then refused rather than taken for one on a missing document.
CREATE FUNCTION doc_existing(paths text[]) RETURNS SETOF text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT d.path FROM public.docs d WHERE d.path = ANY (paths) $$;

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

CREATE FUNCTION doc_refuse(reason text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege', MESSAGE = 'Missing or insufficient permissions: ' || reason;
END $$;

-- The keys whose values differ between two documents.
CREATE FUNCTION doc_changed_keys(a jsonb, b jsonb) RETURNS text[]
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$
  SELECT coalesce(array_agg(k), '{}') FROM (SELECT jsonb_object_keys(a) UNION SELECT jsonb_object_keys(b)) keys(k)
   WHERE a -> k IS DISTINCT FROM b -> k
$$;

-- A whole number stored at `key`, `fallback` when absent; null for anything else.
CREATE FUNCTION doc_whole(data jsonb, key text, fallback numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$
  SELECT CASE WHEN NOT data ? key THEN fallback
              WHEN jsonb_typeof(data -> key) = 'number' AND (data ->> key) ~ '^-?[0-9]+$' THEN (data ->> key)::numeric
         END
$$;

-- A plan counter of a gym moves by one, with a plan of its kind created in the same transaction, and stays
-- within its maximum.
CREATE FUNCTION doc_check_counters(old_data jsonb, new_data jsonb, gym text, changed text[]) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  kind text;
  before numeric;
  after numeric;
BEGIN
  FOREACH kind IN ARRAY ARRAY['Workouts', 'Diets', 'Supplements'] LOOP
    IF NOT ('used' || kind) = ANY (changed) THEN
      CONTINUE;
    END IF;
    before := public.doc_whole(old_data, 'used' || kind, 0);
    after := public.doc_whole(new_data, 'used' || kind, NULL);
    IF before IS NULL OR after IS DISTINCT FROM before + 1 THEN
      PERFORM public.doc_refuse('a plan counter moves by one at a time');
    END IF;
    IF after > coalesce(public.doc_whole(new_data, 'max' || kind, 100), 0) THEN
      PERFORM public.doc_refuse('the gym has used all of its ' || lower(kind) || ' plans');
    END IF;
    IF NOT public.doc_take_plan_mark(gym, kind) THEN
      PERFORM public.doc_refuse('a plan counter moves only with the plan it counts');
    END IF;
  END LOOP;
END $$;

-- Fills in a written document's scope and checks the fields its writer may change.
CREATE FUNCTION doc_guard() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  -- Generated columns (root, the f_* fields) are not computed yet before the row is stored.
  root text := split_part(NEW.path, '/', 1);
  scope record;
  kind text;
  changed text[];
  plan_kind text;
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
  IF kind = 'owner' AND NEW.parent = 'users' AND public.doc_text(NEW.data -> 'role') IS DISTINCT FROM 'coach' THEN
    PERFORM public.doc_refuse('a gym owner keeps records of coaches only');
  END IF;
  IF TG_OP = 'INSERT' THEN
    -- The client writes with INSERT .. ON CONFLICT DO UPDATE, whose proposed row must pass the insert policy
    -- even when it updates a stored document; so that policy admits what the update policy does, and a
    -- new document is held to what each role may create here.
    IF NOT EXISTS (SELECT 1 FROM public.doc_existing(ARRAY[NEW.path])) THEN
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
    END IF;
    RETURN NEW;
  END IF;

  changed := public.doc_changed_keys(OLD.data, NEW.data);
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
    ELSE
      PERFORM public.doc_refuse('a player does not edit this document');
    END IF;
  END IF;
  RETURN NEW;
END $$;

CREATE TRIGGER docs_guard BEFORE INSERT OR UPDATE ON docs FOR EACH ROW EXECUTE FUNCTION doc_guard();

-- A gym's staff count every new plan on its quota: at commit, each plan created in the transaction has moved
-- its counter (doc_check_counters took its mark).
CREATE FUNCTION doc_check_plans_counted() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF public.rls_kind() IN ('owner', 'coach')
     AND EXISTS (SELECT 1 FROM public.doc_tx_marks WHERE tx = pg_current_xact_id() AND kind = 'plan') THEN
    PERFORM public.doc_refuse('a new plan counts on its gym''s quota in the same batch');
  END IF;
  RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER docs_plans_counted AFTER INSERT ON docs DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW WHEN (NEW.parent IN ('programs', 'diets', 'supplements'))
  EXECUTE FUNCTION doc_check_plans_counted();

-- A top-level document that changed hands (another coach, another gym) takes what lies under it along.
CREATE FUNCTION doc_carry_scope() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  UPDATE public.docs d SET scope_gym = NEW.scope_gym, scope_coach = NEW.scope_coach, scope_player = NEW.scope_player
   WHERE d.path > NEW.path || '/' AND d.path < NEW.path || '0';
  RETURN NULL;
END $$;
CREATE TRIGGER docs_carry_scope AFTER UPDATE ON docs FOR EACH ROW
  WHEN (strpos(NEW.parent, '/') = 0 AND (OLD.scope_gym, OLD.scope_coach, OLD.scope_player)
        IS DISTINCT FROM (NEW.scope_gym, NEW.scope_coach, NEW.scope_player))
  EXECUTE FUNCTION doc_carry_scope();

-- Announcements carry the change number only: every listener hears them, whatever his rights, and reads
-- what changed through the change feed under his own.
CREATE OR REPLACE FUNCTION doc_announce_change() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog, public
  AS $$
BEGIN
  PERFORM pg_notify('docs', json_build_object('rev', NEW.rev)::text);
  RETURN NULL;
END $$;

-- A deletion keeps the deleted document's scope, so that only those who could read it learn of it.
CREATE OR REPLACE FUNCTION doc_record_delete() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public
  AS $$
DECLARE
  number bigint;
BEGIN
  PERFORM public.doc_take_change_lock();
  number := nextval('public.doc_rev_seq');
  INSERT INTO public.doc_deletes(path, parent, rev, id, scope_gym, scope_coach, scope_player)
    VALUES (OLD.path, OLD.parent, number, OLD.id, OLD.scope_gym, OLD.scope_coach, OLD.scope_player);
  PERFORM pg_notify('docs', json_build_object('rev', number)::text);
  RETURN OLD;
END $$;

-- Documents written before this change get their scope: top-level ones first, then those under them.
UPDATE docs SET data = data WHERE strpos(parent, '/') = 0;
UPDATE docs SET data = data WHERE strpos(parent, '/') > 0;

-- The policies. The same reading rule serves documents and deletions; everyone reads his own `users` record
-- (the start-up reads it to choose the home screen).
DO $$
DECLARE
  is_super constant text := '(SELECT public.rls_kind()) = ''super''';
  is_owner constant text := '(SELECT public.rls_kind()) = ''owner''';
  is_coach constant text := '(SELECT public.rls_kind()) = ''coach''';
  is_player constant text := '(SELECT public.rls_kind()) = ''player''';
  my_gym constant text := 'scope_gym = (SELECT public.rls_gym())';
  mine_as_coach constant text := 'scope_coach = (SELECT public.rls_uid())';
  mine_as_player constant text := 'scope_player = (SELECT public.rls_player())';
  gym_wide constant text := 'root IN (''tenants'', ''exercises'', ''ads'')';
  owned constant text := 'root IN (''users'', ''players'', ''programs'', ''diets'', ''supplements'', '
                         '''exercises'', ''help_requests'')';
  coached constant text := 'root IN (''players'', ''programs'', ''diets'', ''supplements'', ''exercises'', '
                           '''help_requests'')';
  played constant text := 'root IN (''players'', ''programs'', ''diets'', ''supplements'', ''help_requests'')';
  reading text;
  changing text;
  deleting text;
  t text;
BEGIN
  reading := format('%s OR (%s AND (%s OR (%s AND (%s OR %s)) OR (%s AND (%s OR %s OR '
                    '(parent = ''users'' AND id = (SELECT public.rls_player_coach()))))))'
                    ' OR (root = ''ads'' AND scope_gym IS NULL AND (SELECT public.rls_kind()) IS NOT NULL)'
                    ' OR (parent = ''users'' AND id = (SELECT public.rls_uid()))',
                    is_super, my_gym, is_owner, is_coach, mine_as_coach, gym_wide, is_player, mine_as_player,
                    gym_wide);
  -- Rows one may delete are rows one may lock for a change as well: the client locks what it writes.
  changing := format('%s OR (%s AND ((%s AND (%s OR root = ''tenants'')) OR (%s AND ((%s AND (%s OR root = '
                     '''users'')) OR (parent = ''tenants'' AND id = (SELECT public.rls_gym())))) '
                     'OR (%s AND (%s OR root = ''ads''))))'
                     ' OR (root = ''ads'' AND scope_gym IS NULL AND %s)',
                     is_super, my_gym, is_owner, owned, is_coach, mine_as_coach, coached, is_player,
                     mine_as_player, is_player);
  deleting := format('%s OR (%s AND ((%s AND %s) OR (%s AND %s AND %s) OR (%s AND %s AND %s)))',
                     is_super, my_gym, is_owner, owned, is_coach, mine_as_coach, coached, is_player,
                     mine_as_player, played);
  FOREACH t IN ARRAY ARRAY['docs', 'doc_deletes'] LOOP
    EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('CREATE POLICY %I ON %I FOR SELECT TO %I USING (%s)', t || '_read', t, '@db@_app', reading);
  END LOOP;
  -- What a role may create beyond what it may change, doc_guard checks: see there.
  EXECUTE format('CREATE POLICY docs_insert ON docs FOR INSERT TO %I WITH CHECK (%s)', '@db@_app', changing);
  EXECUTE format('CREATE POLICY docs_update ON docs FOR UPDATE TO %I USING (%s) WITH CHECK (%s)', '@db@_app',
                 changing, changing);
  EXECUTE format('CREATE POLICY docs_delete ON docs FOR DELETE TO %I USING (%s)', '@db@_app', deleting);
END $$;

-- Deletions are recorded by the server alone.
REVOKE INSERT ON doc_deletes FROM "@db@_app";

-- Files: an object belongs to the gym of whoever first stored it. The gym's owner and coaches reach its
-- objects, anyone his own uploads, a player his photo and progress pictures; a player stores only his photo.
-- Download addresses (read_file_info, read_file_chunk) still serve whoever holds an object's token.
ALTER TABLE files ADD COLUMN gym text COLLATE "C";

CREATE FUNCTION files_scope() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    NEW.gym := public.rls_gym();
  ELSE
    NEW.gym := OLD.gym;
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER files_scope BEFORE INSERT OR UPDATE ON files FOR EACH ROW EXECUTE FUNCTION files_scope();

CREATE FUNCTION rls_player_file(p_path text) RETURNS boolean
  LANGUAGE sql STABLE SET search_path = pg_catalog, public AS $$
  SELECT p_path = 'players_profiles/' || p.id || '.jpg'
      OR left(p_path, length('players_progress/' || p.id || '_')) = 'players_progress/' || p.id || '_'
    FROM (SELECT public.rls_player() AS id) p
$$;

ALTER TABLE files ENABLE ROW LEVEL SECURITY;
ALTER TABLE file_chunks ENABLE ROW LEVEL SECURITY;
CREATE POLICY files_reach ON files FOR ALL TO "@db@_app"
  USING ((SELECT public.rls_kind()) = 'super' OR uploaded_by = current_user
         OR ((SELECT public.rls_kind()) IN ('owner', 'coach') AND gym = (SELECT public.rls_gym()))
         OR ((SELECT public.rls_kind()) = 'player' AND public.rls_player_file(path)))
  WITH CHECK ((SELECT public.rls_kind()) IN ('super', 'owner', 'coach')
              OR ((SELECT public.rls_kind()) = 'player' AND path = 'players_profiles/' || (SELECT public.rls_player()) || '.jpg'));
CREATE POLICY file_chunks_reach ON file_chunks FOR ALL TO "@db@_app"
  USING (EXISTS (SELECT 1 FROM files f WHERE f.path = file_chunks.path))
  WITH CHECK (EXISTS (SELECT 1 FROM files f WHERE f.path = file_chunks.path));

-- Push requests: a client queues only what its screens send. The administrator sends his campaigns to
-- anyone, an owner messages his gym's members and coaches, a player's help request goes to his own coach;
-- coaches send none.
CREATE FUNCTION push_tokens_allowed(p_tokens text[]) RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  SELECT * INTO me FROM public.rls_account();
  IF NOT FOUND THEN
    RETURN false;
  ELSIF me.kind = 'super' THEN
    RETURN true;
  ELSIF me.kind = 'owner' AND me.gym IS NOT NULL THEN
    RETURN NOT EXISTS (
      SELECT 1 FROM unnest(p_tokens) t(token)
       WHERE NOT EXISTS (SELECT 1 FROM public.docs d
                          WHERE d.parent IN ('players', 'users') AND d.f_tenant_id = me.gym
                            AND d.data ->> 'fcm_token' = t.token));
  ELSIF me.kind = 'player' THEN
    RETURN NOT EXISTS (
      SELECT 1 FROM unnest(p_tokens) t(token)
       WHERE t.token IS DISTINCT FROM (SELECT d.data ->> 'fcm_token' FROM public.docs d
                                        WHERE d.path = 'users/' || public.rls_player_coach()));
  END IF;
  RETURN false;
END $$;

DROP POLICY push_requests_own_insert ON push_requests;
CREATE POLICY push_requests_own_insert ON push_requests FOR INSERT TO "@db@_app"
  WITH CHECK (sender = current_user AND public.push_tokens_allowed(tokens));

-- Ownership and rights of what this change made.
ALTER TABLE doc_tx_marks OWNER TO "@db@_definer";
REVOKE ALL ON doc_tx_marks FROM PUBLIC;
GRANT SELECT ON docs TO "@db@_definer";
GRANT UPDATE (scope_gym, scope_coach, scope_player) ON docs TO "@db@_definer";
GRANT INSERT ON doc_deletes TO "@db@_definer";
GRANT USAGE ON SEQUENCE doc_rev_seq TO "@db@_definer";
GRANT SELECT, UPDATE ON doc_clock TO "@db@_definer";
DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('rls_account', 'rls_uid', 'rls_kind', 'rls_gym', 'rls_player', 'rls_player_coach',
                                'doc_mark', 'doc_take_plan_mark', 'doc_scope', 'doc_existing', 'doc_guard',
                                'doc_check_counters', 'doc_check_plans_counted', 'doc_carry_scope',
                                'doc_record_delete',
                                'push_tokens_allowed')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
  -- What policies and the client call; the marks and the checks only the triggers reach.
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('rls_account', 'rls_uid', 'rls_kind', 'rls_gym', 'rls_player', 'rls_player_coach',
                                'doc_existing', 'push_tokens_allowed')
  LOOP
    EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', f, '@db@_app');
  END LOOP;
END $$;
