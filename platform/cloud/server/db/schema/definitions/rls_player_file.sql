-- after 007
CREATE OR REPLACE FUNCTION rls_player_file(p_path text) RETURNS boolean
  LANGUAGE sql STABLE SET search_path = pg_catalog, public AS $$
  SELECT p_path = 'players_profiles/' || p.id || '.jpg'
      OR left(p_path, length('players_progress/' || p.id || '_')) = 'players_progress/' || p.id || '_'
    FROM (SELECT public.rls_player() AS id) p
$$;
