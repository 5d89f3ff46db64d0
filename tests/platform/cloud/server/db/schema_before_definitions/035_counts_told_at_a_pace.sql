-- Every new program, diet or supplement plan raises its gym's count in the gym's own document, which every
-- coach and player of the gym may read: each such save woke every desktop of the gym (031's "w" channel),
-- some 25 reads a save at 5,000 desktops, nearly all of them for a number no coach's or player's screen
-- shows. A change of a gym's document that changes its counts alone is now announced on a channel of its
-- own, "docs_q_<key>", which its coaches and players listen on in place of hearing it on "docs_w_"; the
-- server tells each of their desktops of it at a pace (at most once in a while, and not at all when
-- something else woke the desktop meanwhile: reading what changed since its last number brings the count
-- along). The owner and the super administrator hear it at once, as before; a desktop that listens on the
-- database itself hears "docs_q_" at once too.

-- The keys of a gym's document that count what its coaches made against its quota.
CREATE FUNCTION doc_is_count_change(old_data jsonb, new_data jsonb) RETURNS boolean
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$
  SELECT public.doc_changed_keys(old_data, new_data) <@ ARRAY['usedWorkouts', 'usedDiets', 'usedSupplements']
$$;

-- Announces change `rev`, a change of the counts of `gym`'s document, to those who may read it.
CREATE FUNCTION doc_announce_count(rev bigint, gym text) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  payload constant text := json_build_object('rev', rev)::text;
BEGIN
  PERFORM pg_notify('docs', payload);
  PERFORM pg_notify(public.doc_channel(gym), payload);
  PERFORM pg_notify(public.doc_scope_channel('q', gym), payload);
END $$;

CREATE OR REPLACE FUNCTION doc_number_at_commit() RETURNS trigger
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
  IF TG_OP = 'UPDATE' AND NEW.parent = 'tenants' AND NEW.scope_gym IS NOT NULL
     AND (OLD.scope_gym, OLD.scope_coach, OLD.scope_player)
         IS NOT DISTINCT FROM (NEW.scope_gym, NEW.scope_coach, NEW.scope_player)
     AND public.doc_is_count_change(OLD.data, NEW.data) THEN
    PERFORM public.doc_announce_count(number, NEW.scope_gym);
    RETURN NULL;
  END IF;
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

-- As in 031, with the channel of the gym's counts for its coaches and players.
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
    RETURN NEXT public.doc_scope_channel('q', me.gym);
    RETURN NEXT public.doc_scope_channel('c', me.uid);
    RETURN;
  END IF;
  IF me.kind = 'player' THEN
    player := public.rls_player();
    IF player IS NOT NULL THEN
      RETURN NEXT public.doc_scope_channel('w', me.gym);
      RETURN NEXT public.doc_scope_channel('q', me.gym);
      RETURN NEXT public.doc_scope_channel('p', player);
      RETURN;
    END IF;
  END IF;
  RETURN NEXT public.doc_channel(me.gym);
END $$;

-- The new functions are the definer's; those replaced keep their owners and rights.
DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('doc_is_count_change', 'doc_announce_count')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
