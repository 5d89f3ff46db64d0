-- after 041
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
ALTER FUNCTION file_named_owner(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION file_named_owner(text) FROM PUBLIC;
