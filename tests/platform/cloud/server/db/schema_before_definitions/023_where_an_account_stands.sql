-- A coach his owner froze, a player his coach froze and the people of a gym the administrator suspended keep
-- their sessions, as the program's own sign-in lets them sign in to be told so; the server asks here, for
-- each of their calls, where they stand, and refuses what their standing does not allow.

-- Where an account stands with its gym, as the program's sign-in reads it: "inactive" for a coach whose
-- staff record, or a player whose own document, is frozen (isActive false); "suspended" for the people of a
-- gym whose document is; "active" otherwise. With the player's own document.
CREATE FUNCTION public.server_account_standing(user_role text, OUT standing text, OUT own_player text)
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  account public.app_users;
BEGIN
  standing := 'active';
  SELECT * INTO account FROM public.app_users u WHERE u.role_name = server_account_standing.user_role;
  IF NOT FOUND OR account.kind = 'super' THEN
    RETURN;
  END IF;
  IF account.kind = 'coach' AND EXISTS (SELECT 1 FROM public.docs d WHERE d.path = 'users/' || account.uid
                                                                      AND d.data -> 'isActive' = 'false') THEN
    standing := 'inactive';
    RETURN;
  END IF;
  IF account.kind = 'player' THEN
    own_player := public.account_player_document(account.email, account.tenant_id);
    IF EXISTS (SELECT 1 FROM public.docs d WHERE d.path = 'players/' || own_player
                                             AND d.data -> 'isActive' = 'false') THEN
      standing := 'inactive';
      RETURN;
    END IF;
  END IF;
  IF EXISTS (SELECT 1 FROM public.docs d WHERE d.path = 'tenants/' || account.tenant_id
                                           AND d.data -> 'isActive' = 'false') THEN
    standing := 'suspended';
  END IF;
END $$;

ALTER FUNCTION public.server_account_standing(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION public.server_account_standing(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.server_account_standing(text) TO "@db@_server";
