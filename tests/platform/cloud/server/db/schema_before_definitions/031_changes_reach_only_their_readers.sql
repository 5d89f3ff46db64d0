-- A save in a gym woke every desktop of the gym (012), and each read the change feed to find, most of the time,
-- nothing it may read: a coach's edit of his player's program concerns that coach, that player and the owner,
-- not the gym's other coaches and players. A change is now announced on the channels of those who may read it
-- (the reading rule, 014), and each desktop listens only on its own:
--
--   "docs"            every change: the super administrator and the operator's tools.
--   "docs_all"        documents of no gym: every other account.
--   "docs_g_<key>"    every document of one gym, as before: its owner (and any other kind of account of a gym).
--   "docs_w_<key>"    what every coach and player of the gym may read: its `tenants` document, exercises and
--                     advertisements, the `users` documents (his own, a player's coach's), and documents of
--                     the gym that belong to no coach and no player.
--   "docs_c_<key>"    the documents of one coach (scope_coach): that coach.
--   "docs_p_<key>"    the documents of one player (scope_player): that player.
--
-- A listener may hear more than he may read (a coach hears his exercises twice over), never less. A document
-- that changes hands (a player given to another coach or gym, and what doc_carry_scope moves with him) is
-- announced on the channels of its old and of its new scope; a deletion on those of the deleted document.
--
-- The keys are digests with this database's key (012), each of a tag and an id: ids hold no "/", so a gym, a
-- coach and a player never share a digest, and nobody can work out another's channel from the one he hears.

-- The channel of kind `tag` ('w' gym-wide, 'c' coach, 'p' player) for `id`.
CREATE FUNCTION doc_scope_channel(tag text, id text) RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT 'docs_' || tag || '_' || md5(k.key || '/' || tag || '/' || id) FROM public.doc_channel_key k
$$;

-- Announces change `rev` to those who may read a document of `root` under `parent` in the given scope.
CREATE FUNCTION doc_announce_scope(rev bigint, root text, parent text, gym text, coach text, player text)
  RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  -- The change number alone: see the top of 012.
  payload constant text := json_build_object('rev', rev)::text;
BEGIN
  -- The same channel and payload twice in a transaction are delivered once.
  PERFORM pg_notify('docs', payload);
  PERFORM pg_notify(public.doc_channel(gym), payload);
  IF gym IS NULL THEN
    RETURN;
  END IF;
  IF root IN ('tenants', 'exercises', 'ads') OR parent = 'users' OR (coach IS NULL AND player IS NULL) THEN
    PERFORM pg_notify(public.doc_scope_channel('w', gym), payload);
  END IF;
  IF coach IS NOT NULL THEN
    PERFORM pg_notify(public.doc_scope_channel('c', coach), payload);
  END IF;
  IF player IS NOT NULL THEN
    PERFORM pg_notify(public.doc_scope_channel('p', player), payload);
  END IF;
END $$;

CREATE OR REPLACE FUNCTION doc_announce_change() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public
  AS $$
BEGIN
  IF TG_OP = 'UPDATE' AND (OLD.scope_gym, OLD.scope_coach, OLD.scope_player)
                          IS DISTINCT FROM (NEW.scope_gym, NEW.scope_coach, NEW.scope_player) THEN
    PERFORM public.doc_announce_scope(NEW.rev, OLD.root, OLD.parent, OLD.scope_gym, OLD.scope_coach,
                                      OLD.scope_player);
  END IF;
  PERFORM public.doc_announce_scope(NEW.rev, NEW.root, NEW.parent, NEW.scope_gym, NEW.scope_coach,
                                    NEW.scope_player);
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
  PERFORM public.doc_announce_scope(number, OLD.root, OLD.parent, OLD.scope_gym, OLD.scope_coach,
                                    OLD.scope_player);
  RETURN OLD;
END $$;

DROP FUNCTION doc_announce(bigint, text, text);

-- The channels the caller's desktop listens on, read when it connects: one whose account changed gym, kind or
-- player's document hears his new channels once he has signed in again. A player whose `players` document
-- is not found (yet) hears his whole gym, as every account of a gym did before.
CREATE OR REPLACE FUNCTION doc_change_channels() RETURNS SETOF text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
  player text;
BEGIN
  me := public.rls_account();
  IF me.kind IS NULL OR me.kind = 'super' THEN
    RETURN NEXT 'docs';
    RETURN;
  END IF;
  RETURN NEXT public.doc_channel(NULL);
  IF me.gym IS NULL THEN
    RETURN;
  END IF;
  IF me.kind = 'coach' THEN
    RETURN NEXT public.doc_scope_channel('w', me.gym);
    RETURN NEXT public.doc_scope_channel('c', me.uid);
    RETURN;
  END IF;
  IF me.kind = 'player' THEN
    player := public.rls_player();
    IF player IS NOT NULL THEN
      RETURN NEXT public.doc_scope_channel('w', me.gym);
      RETURN NEXT public.doc_scope_channel('p', player);
      RETURN;
    END IF;
  END IF;
  RETURN NEXT public.doc_channel(me.gym);
END $$;

DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('doc_scope_channel', 'doc_announce_scope', 'doc_announce_change',
                                'doc_record_delete', 'doc_change_channels')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
GRANT EXECUTE ON FUNCTION doc_change_channels() TO "@db@_app";
