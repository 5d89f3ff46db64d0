-- after 007
-- Push requests: a client queues only what its screens send. The administrator sends his campaigns to
-- anyone, an owner messages his gym's members and coaches, a player's help request goes to his own coach
-- (a coach who also trains asks his trainer as a player does); coaches send nothing else.
CREATE OR REPLACE FUNCTION push_tokens_allowed(p_tokens text[]) RETURNS boolean
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  SELECT * INTO me FROM public.rls_account();
  IF NOT FOUND THEN
    RETURN false;
  ELSIF me.kind = 'super' THEN
    RETURN true;
  ELSIF me.kind = 'owner' AND me.gym IS NOT NULL THEN
    RETURN NOT EXISTS (
      SELECT 1 FROM unnest(p_tokens) t(token)
       WHERE NOT EXISTS (SELECT 1 FROM public.docs d
                          WHERE d.parent IN ('players', 'users') AND d.f_tenant_id = me.gym
                            AND d.data ->> 'fcm_token' = t.token));
  ELSIF me.kind = 'player' OR (me.kind = 'coach' AND public.rls_player() IS NOT NULL) THEN
    RETURN NOT EXISTS (
      SELECT 1 FROM unnest(p_tokens) t(token)
       WHERE t.token IS DISTINCT FROM (SELECT d.data ->> 'fcm_token' FROM public.docs d
                                        WHERE d.path = 'users/' || public.rls_player_coach()));
  END IF;
  RETURN false;
END $$;
ALTER FUNCTION push_tokens_allowed(text[]) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION push_tokens_allowed(text[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION push_tokens_allowed(text[]) TO "@db@_app";
