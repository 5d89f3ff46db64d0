-- after 023
-- Where an account stands with its gym, as the program's sign-in reads it: "inactive" for a coach whose
-- staff record, or a player whose own document, is frozen (isActive false); "suspended" for the people of a
-- gym whose document is; "active" otherwise. With the account's own player document (a coach or an owner
-- may also train: his standing is his staff one, and his frozen player document refuses only what he does
-- as a player).
CREATE OR REPLACE FUNCTION public.server_account_standing(user_role text, OUT standing text, OUT own_player text)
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
  IF account.kind IN ('owner', 'coach') THEN
    own_player := public.account_staff_player_document(account.email, account.tenant_id);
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
ALTER FUNCTION server_account_standing(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION server_account_standing(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_account_standing(text) TO "@db@_server";
