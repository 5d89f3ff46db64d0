-- after 032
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
ALTER FUNCTION rls_player_coach() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_player_coach() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_player_coach() TO "@db@_app";
