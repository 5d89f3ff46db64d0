-- Files: reading, writing and deleting are separate rights, so that a player who may see his progress
-- pictures cannot delete or replace them; a player's photo and progress pictures belong to his gym (and to
-- him), whoever stores them first, so that no other gym can claim such a path before him; a wrong token
-- tells nothing about a file the caller may not read (not even that it exists); and the uploader is the
-- account the statement acts for, whichever role it took.

ALTER TABLE files ADD COLUMN player text COLLATE "C";

-- The gym and player a file's name ties it to: a player's photo ("players_profiles/<id>.jpg") and progress
-- pictures ("players_progress/<id>_...") are his gym's, whoever stores them; none for any other name.
CREATE FUNCTION file_named_owner(p_path text, OUT gym text, OUT player text)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  named text := coalesce(substring(p_path FROM '^players_profiles/([^/]+)\.jpg$'),
                         substring(p_path FROM '^players_progress/([^/_]+)_'));
BEGIN
  IF named IS NOT NULL THEN
    SELECT d.scope_gym, d.id INTO gym, player FROM public.docs d WHERE d.path = 'players/' || named;
  END IF;
END $$;

-- A file belongs to the gym (and player) its name says, else to its first writer's gym.
CREATE OR REPLACE FUNCTION files_scope() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  named record;
BEGIN
  IF TG_OP = 'INSERT' THEN
    named := public.file_named_owner(NEW.path);
    NEW.gym := coalesce(named.gym, public.rls_gym());
    NEW.player := named.player;
  ELSE
    NEW.gym := OLD.gym;
    NEW.player := OLD.player;
  END IF;
  RETURN NEW;
END $$;

-- What the uploader cannot choose, as in 004; the uploader is the account the statement acts for.
CREATE OR REPLACE FUNCTION files_stamp() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, public, pg_temp AS $$
BEGIN
  NEW.version := nextval('public.file_versions');
  NEW.updated_at := now();
  IF TG_OP = 'INSERT' THEN
    -- 256 random bits (two version-4 identifiers hold 244 of them), in the URL-safe Base64 alphabet.
    NEW.token := translate(encode(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid()), 'base64'),
                           '+/=', '-_');
    NEW.uploaded_by := coalesce(public.rls_account_role(), current_user);
    NEW.created_at := now();
  ELSE
    IF NEW.path <> OLD.path THEN
      RAISE EXCEPTION 'an object keeps its path' USING ERRCODE = 'check_violation';
    END IF;
    NEW.token := OLD.token;
    NEW.uploaded_by := OLD.uploaded_by;
    NEW.created_at := OLD.created_at;
  END IF;
  RETURN NEW;
END $$;

-- Who may read a file: the administrator; a gym's owner and coaches its files; a player his photo and
-- progress pictures; anyone what he uploaded.
CREATE FUNCTION rls_file_readable(p_path text, p_gym text, p_uploaded_by text) RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  me := public.rls_account();
  RETURN CASE
    WHEN me.kind IS NULL THEN false
    WHEN me.kind = 'super' OR p_uploaded_by = public.rls_account_role() THEN true
    WHEN me.kind IN ('owner', 'coach') THEN p_gym = me.gym
    WHEN me.kind = 'player' THEN coalesce(public.rls_player_file(p_path), false)
    ELSE false END;
END $$;

-- Who may store, replace or delete a file: the administrator; a gym's owner and coaches its files; a player
-- his photo alone.
CREATE FUNCTION rls_file_writable(p_path text, p_gym text) RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  me := public.rls_account();
  RETURN CASE
    WHEN me.kind = 'super' THEN true
    WHEN me.kind IN ('owner', 'coach') THEN p_gym = me.gym
    WHEN me.kind = 'player' THEN p_path = 'players_profiles/' || public.rls_player() || '.jpg'
    ELSE false END;
END $$;

-- The same for the file stored at `p_path`, for its chunks.
CREATE FUNCTION rls_file_path_writable(p_path text) RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT coalesce((SELECT public.rls_file_writable(f.path, f.gym) FROM public.files f WHERE f.path = p_path),
                  false) $$;

DROP POLICY files_reach ON files;
DROP POLICY file_chunks_reach ON file_chunks;
CREATE POLICY files_read ON files FOR SELECT TO "@db@_app"
  USING (public.rls_file_readable(path, gym, uploaded_by));
CREATE POLICY files_insert ON files FOR INSERT TO "@db@_app"
  WITH CHECK (public.rls_file_writable(path, gym));
CREATE POLICY files_update ON files FOR UPDATE TO "@db@_app"
  USING (public.rls_file_writable(path, gym)) WITH CHECK (public.rls_file_writable(path, gym));
CREATE POLICY files_delete ON files FOR DELETE TO "@db@_app"
  USING (public.rls_file_writable(path, gym));
CREATE POLICY file_chunks_read ON file_chunks FOR SELECT TO "@db@_app"
  USING (EXISTS (SELECT 1 FROM files f WHERE f.path = file_chunks.path));
CREATE POLICY file_chunks_insert ON file_chunks FOR INSERT TO "@db@_app"
  WITH CHECK (public.rls_file_path_writable(path));
CREATE POLICY file_chunks_delete ON file_chunks FOR DELETE TO "@db@_app"
  USING (public.rls_file_path_writable(path));

-- A download address's token opens its object to whoever holds it; a wrong token is refused as such only to
-- someone who may read the object anyway, and to anyone else answered as if there were no object.
CREATE OR REPLACE FUNCTION read_file_info(p_path text, p_token text,
                                          OUT size bigint, OUT content_type text, OUT version bigint,
                                          OUT chunks integer)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$
DECLARE
  stored public.files;
BEGIN
  SELECT * INTO stored FROM public.files f WHERE f.path = p_path;
  IF FOUND AND (p_token IS NULL
                OR sha256(convert_to(p_token, 'UTF8')) <> sha256(convert_to(stored.token, 'UTF8'))) THEN
    IF public.rls_file_readable(stored.path, stored.gym, stored.uploaded_by) THEN
      RAISE EXCEPTION 'the token does not match the object' USING ERRCODE = 'insufficient_privilege';
    END IF;
    stored := NULL;
  END IF;
  IF stored.path IS NULL THEN
    RAISE EXCEPTION 'no object at %', p_path USING ERRCODE = 'no_data_found';
  END IF;
  size := stored.size;
  content_type := stored.content_type;
  version := stored.version;
  SELECT count(*)::integer INTO chunks FROM public.file_chunks c WHERE c.path = p_path;
END $$;

CREATE OR REPLACE FUNCTION read_file_chunk(p_path text, p_token text, p_n integer) RETURNS bytea
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$
DECLARE
  bytes bytea;
BEGIN
  -- The same answers as read_file_info, which checks the token.
  PERFORM public.read_file_info(p_path, p_token);
  SELECT c.data INTO bytes FROM public.file_chunks c WHERE c.path = p_path AND c.n = p_n;
  RETURN bytes;
END $$;

DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('file_named_owner', 'files_scope', 'rls_file_readable', 'rls_file_writable',
                                'rls_file_path_writable')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
GRANT EXECUTE ON FUNCTION rls_file_readable(text, text, text), rls_file_writable(text, text),
  rls_file_path_writable(text) TO "@db@_app";
