-- after 041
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
  ELSIF p_path = 'players_profiles/' || public.rls_player() || '.jpg' THEN
    -- His own player photo, whatever else he is.
    RETURN true;
  ELSIF me.kind = 'player' THEN
    RETURN false;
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
ALTER FUNCTION rls_file_writable(text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_file_writable(text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_file_writable(text,text) TO "@db@_app";
