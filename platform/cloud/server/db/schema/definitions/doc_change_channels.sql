-- after 035
-- As in 031, with the channel of the gym's counts for its coaches and players, and a coach's own player
-- channel when he has a player document of his own (rls_player).
CREATE OR REPLACE FUNCTION doc_change_channels() RETURNS SETOF text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  me record;
  player text;
BEGIN
  me := public.rls_account();
  IF me.kind IS NULL OR me.kind = 'super' THEN
    RETURN NEXT 'docs';
    RETURN;
  END IF;
  RETURN NEXT public.doc_channel(NULL);
  IF me.gym IS NULL THEN
    RETURN;
  END IF;
  IF me.kind = 'coach' THEN
    RETURN NEXT public.doc_scope_channel('w', me.gym);
    RETURN NEXT public.doc_scope_channel('q', me.gym);
    RETURN NEXT public.doc_scope_channel('c', me.uid);
    -- A coach who is another coach's player hears his own player documents too.
    player := public.rls_player();
    IF player IS NOT NULL THEN
      RETURN NEXT public.doc_scope_channel('p', player);
    END IF;
    RETURN;
  END IF;
  IF me.kind = 'player' THEN
    player := public.rls_player();
    IF player IS NOT NULL THEN
      RETURN NEXT public.doc_scope_channel('w', me.gym);
      RETURN NEXT public.doc_scope_channel('q', me.gym);
      RETURN NEXT public.doc_scope_channel('p', player);
      RETURN;
    END IF;
  END IF;
  RETURN NEXT public.doc_channel(me.gym);
END $$;
ALTER FUNCTION doc_change_channels() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_change_channels() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_change_channels() TO "@db@_app";
