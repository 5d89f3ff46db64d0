-- Each change is announced where those who may read it listen, rather than to every desktop: a commit woke
-- every connected desktop, each read the change feed and recounted its live counts, so that the server's
-- work grew with commits times desktops.
--
--   "docs"            every change; the super administrator's desktop (and the server's own tools) listen here.
--   "docs_all"        changes of documents of no gym (advertisements aimed at every gym and the like); every
--                     other desktop listens here.
--   "docs_g_<key>"    changes of one gym's documents; every desktop of that gym listens here.
--
-- A document that changes gym (a player moved to another gym, an advertisement aimed at one gym or at all) is
-- announced on the channels of both its old and its new gym, so that both sides read the change feed.
--
-- Listening needs no right in PostgreSQL: anyone connected may listen on any channel. So an announcement
-- carries nothing but the change number, as the single channel did: never a path, an id or a body; the
-- listener reads what changed through the change feed under his own rights. A gym's channel tells no more
-- than "docs" already tells every listener, only less of it. Its name is a digest of the gym's id with a key
-- of this database that no user can read, so that nobody can find a gym's channel from its id: the server
-- gives each desktop the names of its own channels (doc_change_channels).

CREATE TABLE doc_channel_key (
  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
  key text NOT NULL
);
INSERT INTO doc_channel_key (key) VALUES (replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''));

-- The channel announcing changes of gym `gym`'s documents; "docs_all" for documents of no gym.
CREATE FUNCTION doc_channel(gym text) RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT CASE WHEN gym IS NULL THEN 'docs_all' ELSE 'docs_g_' || md5(k.key || gym) END
    FROM public.doc_channel_key k
$$;

-- The channels the caller's desktop listens on: all of them for the super administrator and for a role that
-- is no account (the operator's tools read past row security), else those of his gym and of no gym. Read
-- when a desktop connects: one whose account changed gym hears his new gym once he has signed in again.
CREATE FUNCTION doc_change_channels() RETURNS SETOF text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  me := public.rls_account();
  IF me.kind IS NULL OR me.kind = 'super' THEN
    RETURN NEXT 'docs';
    RETURN;
  END IF;
  RETURN NEXT public.doc_channel(NULL);
  IF me.gym IS NOT NULL THEN
    RETURN NEXT public.doc_channel(me.gym);
  END IF;
END $$;

-- Announces change `rev` of a document that belonged to gym `old_gym` and belongs to `new_gym` now.
CREATE FUNCTION doc_announce(rev bigint, old_gym text, new_gym text) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  -- The change number alone: see the top of this file.
  payload constant text := json_build_object('rev', rev)::text;
BEGIN
  PERFORM pg_notify('docs', payload);
  PERFORM pg_notify(public.doc_channel(new_gym), payload);
  IF old_gym IS DISTINCT FROM new_gym THEN
    PERFORM pg_notify(public.doc_channel(old_gym), payload);
  END IF;
END $$;

CREATE OR REPLACE FUNCTION doc_announce_change() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public
  AS $$
BEGIN
  IF TG_OP = 'UPDATE' THEN
    PERFORM public.doc_announce(NEW.rev, OLD.scope_gym, NEW.scope_gym);
  ELSE
    PERFORM public.doc_announce(NEW.rev, NEW.scope_gym, NEW.scope_gym);
  END IF;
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
  PERFORM public.doc_announce(number, OLD.scope_gym, OLD.scope_gym);
  RETURN OLD;
END $$;

ALTER TABLE doc_channel_key OWNER TO "@db@_definer";
REVOKE ALL ON doc_channel_key FROM PUBLIC;
DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('doc_channel', 'doc_change_channels', 'doc_announce', 'doc_announce_change',
                                'doc_record_delete')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
GRANT EXECUTE ON FUNCTION doc_change_channels() TO "@db@_app";
