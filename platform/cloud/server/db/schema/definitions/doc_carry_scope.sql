-- after 007
-- A top-level document that changed hands (another coach, another gym) takes what lies under it along.
CREATE OR REPLACE FUNCTION doc_carry_scope() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  UPDATE public.docs d SET scope_gym = NEW.scope_gym, scope_coach = NEW.scope_coach, scope_player = NEW.scope_player
   WHERE d.path > NEW.path || '/' AND d.path < NEW.path || '0';
  RETURN NULL;
END $$;
ALTER FUNCTION doc_carry_scope() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_carry_scope() FROM PUBLIC;
CREATE OR REPLACE TRIGGER docs_carry_scope AFTER UPDATE ON docs FOR EACH ROW
  WHEN (strpos(NEW.parent, '/') = 0 AND (OLD.scope_gym, OLD.scope_coach, OLD.scope_player)
        IS DISTINCT FROM (NEW.scope_gym, NEW.scope_coach, NEW.scope_player))
  EXECUTE FUNCTION doc_carry_scope();
