-- after 035
CREATE OR REPLACE FUNCTION doc_number_at_commit() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  number bigint;
BEGIN
  PERFORM public.doc_take_change_lock();
  number := nextval('public.doc_rev_seq');
  IF TG_OP = 'DELETE' THEN
    DELETE FROM public.doc_changes c WHERE c.path = OLD.path;
    -- A deletion keeps the deleted document's scope, so that only those who could read it learn of it.
    INSERT INTO public.doc_deletes (path, parent, rev, id, scope_gym, scope_coach, scope_player)
      VALUES (OLD.path, OLD.parent, number, OLD.id, OLD.scope_gym, OLD.scope_coach, OLD.scope_player);
    PERFORM public.doc_announce_scope(number, OLD.root, OLD.parent, OLD.scope_gym, OLD.scope_coach,
                                      OLD.scope_player);
    RETURN NULL;
  END IF;
  INSERT INTO public.doc_changes AS c (path, rev, parent, id, scope_gym, scope_coach, scope_player)
    VALUES (NEW.path, number, NEW.parent, NEW.id, NEW.scope_gym, NEW.scope_coach, NEW.scope_player)
    ON CONFLICT (path) DO UPDATE SET rev = EXCLUDED.rev, scope_gym = EXCLUDED.scope_gym,
                                     scope_coach = EXCLUDED.scope_coach, scope_player = EXCLUDED.scope_player;
  UPDATE public.doc_clock SET last_commit = NEW.update_time WHERE last_commit < NEW.update_time;
  IF TG_OP = 'UPDATE' AND NEW.parent = 'tenants' AND NEW.scope_gym IS NOT NULL
     AND (OLD.scope_gym, OLD.scope_coach, OLD.scope_player)
         IS NOT DISTINCT FROM (NEW.scope_gym, NEW.scope_coach, NEW.scope_player)
     AND public.doc_is_count_change(OLD.data, NEW.data) THEN
    PERFORM public.doc_announce_count(number, NEW.scope_gym);
    RETURN NULL;
  END IF;
  -- A document that changed hands is announced to its old readers as well.
  IF TG_OP = 'UPDATE' AND (OLD.scope_gym, OLD.scope_coach, OLD.scope_player)
                          IS DISTINCT FROM (NEW.scope_gym, NEW.scope_coach, NEW.scope_player) THEN
    PERFORM public.doc_announce_scope(number, OLD.root, OLD.parent, OLD.scope_gym, OLD.scope_coach,
                                      OLD.scope_player);
  END IF;
  PERFORM public.doc_announce_scope(number, NEW.root, NEW.parent, NEW.scope_gym, NEW.scope_coach,
                                    NEW.scope_player);
  RETURN NULL;
END $$;
ALTER FUNCTION doc_number_at_commit() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_number_at_commit() FROM PUBLIC;
DROP TRIGGER IF EXISTS docs_numbered ON public.docs;
CREATE CONSTRAINT TRIGGER docs_numbered AFTER INSERT OR UPDATE OR DELETE ON docs DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION doc_number_at_commit();
