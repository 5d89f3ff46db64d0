-- after 036
-- The player's own document is looked up by the reading rule for every statement a player's desktop runs, by
-- the rule on his writes and at every call's session check: some 1,000 times a second at 5,000 desktops. As an
-- SQL function acting as its owner it cannot be inlined, and PostgreSQL planned its statement afresh at every
-- call (0.28 ms, against 0.06 ms to run it); in PL/pgSQL the plan is kept for the session.
CREATE OR REPLACE FUNCTION account_player_document(email text, gym text) RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN (SELECT d.id FROM public.docs d
           WHERE d.parent = 'players' AND d.f_email = account_player_document.email
             AND d.f_tenant_id = account_player_document.gym
           ORDER BY d.create_time, d.path LIMIT 1);
END $$;
ALTER FUNCTION account_player_document(text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION account_player_document(text,text) FROM PUBLIC;
