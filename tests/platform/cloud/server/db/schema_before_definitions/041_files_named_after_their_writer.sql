-- Files go only to the folders the program writes, each name tied to the one who may write it, so that no
-- one stores a file elsewhere nor takes a name that is another's before him:
--
--   ads/*, gym_logos/*, any other folder   the administrator
--   user_profiles/<uid>.jpg                 the account <uid> (a gym's owner or coach)
--   videos/<uid>_*                          the account <uid> (a gym's owner or coach)
--   notifications/<gym>_*                   the gym's owner
--   players_profiles/<gym>_*                the gym's owner and coaches
--   players_profiles/<player>.jpg           the player himself, his coach and his gym's owner
--   players_progress/<player>_*             his coach and his gym's owner
--
-- (A player's photo is named by an id without "_", so a "<gym>_" name is never a player's.) The
-- administrator may write any path. Staff may still delete their gym's files of any name, as the program does with a player or an
-- exercise it deletes, and with pictures stored before names carried their writer.
--
-- A file someone else stored at a name before these rules does not refuse the name's rightful writer: his
-- upload takes it over as a new file, with a token of its own and his gym, and its old bytes go.

-- The gym and player a file's name ties it to: a player's photo and progress pictures are his gym's; a
-- "<gym>_" name of a gym's folder is that gym's; an account's photo is his gym's. None for any other name.
CREATE OR REPLACE FUNCTION file_named_owner(p_path text, OUT gym text, OUT player text)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  named text := coalesce(substring(p_path FROM '^players_profiles/([^/_]+)\.jpg$'),
                         substring(p_path FROM '^players_progress/([^/_]+)_'));
  prefix text := substring(p_path FROM '^(?:players_profiles|notifications)/([^/_]+)_');
  account text := substring(p_path FROM '^user_profiles/([^/]+)\.jpg$');
BEGIN
  IF named IS NOT NULL THEN
    SELECT d.scope_gym, d.id INTO gym, player FROM public.docs d WHERE d.path = 'players/' || named;
  ELSIF prefix IS NOT NULL THEN
    SELECT d.id INTO gym FROM public.docs d WHERE d.path = 'tenants/' || prefix;
  ELSIF account IS NOT NULL THEN
    SELECT u.tenant_id INTO gym FROM public.app_users u WHERE u.uid = account AND u.deleted_at IS NULL;
  END IF;
END $$;

-- Who may store or replace the file at `p_path` (see the table above); `p_gym` is not consulted, the name
-- alone says whose the file is.
CREATE OR REPLACE FUNCTION rls_file_writable(p_path text, p_gym text) RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
  folder constant text := split_part(p_path, '/', 1);
  name constant text := substr(p_path, length(folder) + 2);
  player text;
BEGIN
  me := public.rls_account();
  IF me.kind = 'super' THEN
    RETURN true;
  ELSIF me.kind = 'player' THEN
    RETURN coalesce(p_path = 'players_profiles/' || public.rls_player() || '.jpg', false);
  ELSIF me.kind IS NULL OR me.kind NOT IN ('owner', 'coach') OR me.gym IS NULL OR strpos(name, '/') > 0 THEN
    RETURN false;
  END IF;
  CASE folder
    WHEN 'user_profiles' THEN
      RETURN name = me.uid || '.jpg';
    WHEN 'videos' THEN
      RETURN starts_with(name, me.uid || '_');
    WHEN 'notifications' THEN
      RETURN me.kind = 'owner' AND starts_with(name, me.gym || '_');
    WHEN 'players_profiles' THEN
      IF starts_with(name, me.gym || '_') THEN
        RETURN true;
      END IF;
      player := substring(name FROM '^([^_]+)\.jpg$');
    WHEN 'players_progress' THEN
      player := substring(name FROM '^([^_]+)_');
    ELSE
      RETURN false;
  END CASE;
  -- A player's files: his gym's owner, or his own coach.
  RETURN player IS NOT NULL
     AND EXISTS (SELECT 1 FROM public.docs d
                  WHERE d.path = 'players/' || player AND d.scope_gym = me.gym
                    AND (me.kind = 'owner' OR d.scope_coach = me.uid));
END $$;

-- Who may delete a file: whoever may write its name, and a gym's owner and coaches any file of their gym.
CREATE FUNCTION rls_file_removable(p_path text, p_gym text) RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  me := public.rls_account();
  RETURN (me.kind IN ('owner', 'coach') AND p_gym = me.gym) OR public.rls_file_writable(p_path, p_gym);
END $$;

-- Who may read a file, as in 020, and whoever may write its name (an upload over a file stored there
-- reads the stored row first).
CREATE OR REPLACE FUNCTION rls_file_readable(p_path text, p_gym text, p_uploaded_by text) RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  me := public.rls_account();
  RETURN CASE
    WHEN me.kind IS NULL THEN false
    WHEN me.kind = 'super' OR p_uploaded_by = public.rls_account_role() THEN true
    WHEN me.kind IN ('owner', 'coach') THEN p_gym = me.gym OR public.rls_file_writable(p_path, p_gym)
    WHEN me.kind = 'player' THEN coalesce(public.rls_player_file(p_path), false)
    ELSE false END;
END $$;

DROP POLICY files_delete ON files;
CREATE POLICY files_delete ON files FOR DELETE TO "@db@_app"
  USING (public.rls_file_removable(path, gym));

-- An upload over a file whose gym is not the one its writer gives it (stored at that name by someone
-- else before these rules) takes the file over: a new token, so that no earlier address reads it, the
-- writer's gym and name as its uploader, and none of the old bytes, counted off the gym that held them.
-- Runs after files_scope and files_stamp, which keep a file's gym, token and uploader across uploads.
CREATE FUNCTION files_take_over() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  named record;
  gym text;
BEGIN
  -- The operator's own changes (no account acts) take nothing over.
  IF public.rls_kind() IS NULL THEN
    RETURN NEW;
  END IF;
  named := public.file_named_owner(NEW.path);
  gym := coalesce(named.gym, public.rls_gym());
  IF gym IS NOT DISTINCT FROM OLD.gym THEN
    RETURN NEW;
  END IF;
  DELETE FROM public.file_chunks c WHERE c.path = OLD.path;
  NEW.gym := gym;
  NEW.player := named.player;
  NEW.token := translate(encode(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid()), 'base64'),
                         '+/=', '-_');
  NEW.uploaded_by := coalesce(public.rls_account_role(), current_user);
  NEW.created_at := now();
  RETURN NEW;
END $$;
CREATE TRIGGER files_take_over BEFORE UPDATE ON files FOR EACH ROW EXECUTE FUNCTION files_take_over();

GRANT DELETE ON file_chunks TO "@db@_definer";
DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('rls_file_removable', 'files_take_over')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
GRANT EXECUTE ON FUNCTION rls_file_removable(text, text) TO "@db@_app";
