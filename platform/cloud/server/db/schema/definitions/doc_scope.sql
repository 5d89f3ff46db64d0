-- after 007
-- The gym, coach and player a document belongs to.
CREATE OR REPLACE FUNCTION doc_scope(p_path text, p_parent text, p_data jsonb, OUT gym text, OUT coach text,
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
ALTER FUNCTION doc_scope(text,text,jsonb) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_scope(text,text,jsonb) FROM PUBLIC;
