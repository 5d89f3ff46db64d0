-- after 032
-- The written document's checks, as before; a document is looked up by its path. A coach is held to his
-- rights over plans, and to a player's rules in his own player documents; the gym's owner to the plans his
-- gym offers.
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
  -- A coach who is another coach's player writes his own player documents as a player, as they stand and
  -- as he would leave them.
  IF kind = 'coach' AND public.rls_player() IS NOT NULL
     AND ((scope.player = public.rls_player() AND scope.coach IS DISTINCT FROM public.rls_uid())
          OR (TG_OP = 'UPDATE' AND OLD.scope_player = public.rls_player()
              AND OLD.scope_coach IS DISTINCT FROM public.rls_uid())) THEN
    kind := 'player';
    -- His frozen player document stops what he does as a player, as it stops a player's every call.
    IF EXISTS (SELECT 1 FROM public.docs d WHERE d.path = 'players/' || public.rls_player()
                                             AND d.data -> 'isActive' = 'false') THEN
      RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'inactive: this player is frozen: ask the gym';
    END IF;
  END IF;
  -- A coach writes the plans of a kind his gym offers and his rights allow.
  IF kind = 'coach' AND root IN ('programs', 'diets', 'supplements')
     AND NOT public.doc_coach_may_plan(CASE root WHEN 'programs' THEN 'Workouts' WHEN 'diets' THEN 'Diets'
                                                 ELSE 'Supplements' END) THEN
    PERFORM public.doc_refuse('a coach writes only the plans his gym offers and his rights allow');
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
  -- The gym's owner writes the plans of a kind his gym offers (he holds no coach's rights:
  -- doc_coach_may_plan finds no staff record of his); handing a coach's plans to another stays his.
  IF kind = 'owner' AND root IN ('programs', 'diets', 'supplements') AND NOT changed <@ ARRAY['coachId']
     AND NOT public.doc_coach_may_plan(CASE root WHEN 'programs' THEN 'Workouts' WHEN 'diets' THEN 'Diets'
                                                 ELSE 'Supplements' END) THEN
    PERFORM public.doc_refuse('a gym owner writes only the plans his gym offers');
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
ALTER FUNCTION doc_guard() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_guard() FROM PUBLIC;
CREATE OR REPLACE TRIGGER docs_guard BEFORE INSERT OR UPDATE ON docs FOR EACH ROW EXECUTE FUNCTION doc_guard();
