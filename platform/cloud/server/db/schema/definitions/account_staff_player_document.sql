-- after 046
-- The own `players` document of a staff account (owner or coach) who also trains: the earliest of his gym
-- carrying his address that his gym's owner, the administrator or the operator addressed to him. One a
-- colleague addressed to him is nobody's: it never decides where he lands nor what he reads.
CREATE OR REPLACE FUNCTION account_staff_player_document(email text, gym text) RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  RETURN (SELECT d.id FROM public.docs d JOIN public.staff_player_documents s ON s.path = d.path
           WHERE d.parent = 'players' AND d.f_email = account_staff_player_document.email
             AND d.f_tenant_id = account_staff_player_document.gym
           ORDER BY d.create_time, d.path LIMIT 1);
END $$;
ALTER FUNCTION account_staff_player_document(text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION account_staff_player_document(text,text) FROM PUBLIC;
