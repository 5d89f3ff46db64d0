-- after 019
-- The caller's own `players` document, whatever else he is (a coach may be another coach's player): the one
-- of his own gym that carries his address. Only his gym's staff write that gym's player documents, and the
-- gym keeps one per address, so no other gym can make a document his own; an owner's or a coach's is one his
-- gym's owner or the administrator addressed to him, never one a colleague did.
CREATE OR REPLACE FUNCTION rls_player() RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
BEGIN
  me := public.rls_account();
  IF me.kind IS NULL OR me.kind = 'super' OR me.gym IS NULL THEN
    RETURN NULL;
  END IF;
  IF me.kind IN ('owner', 'coach') THEN
    RETURN public.account_staff_player_document(me.email, me.gym);
  END IF;
  RETURN public.account_player_document(me.email, me.gym);
END $$;
ALTER FUNCTION rls_player() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION rls_player() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION rls_player() TO "@db@_app";
