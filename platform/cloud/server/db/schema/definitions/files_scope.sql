-- after 020
-- A file belongs to the gym (and player) its name says, else to its first writer's gym.
CREATE OR REPLACE FUNCTION files_scope() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  named record;
BEGIN
  IF TG_OP = 'INSERT' THEN
    named := public.file_named_owner(NEW.path);
    NEW.gym := coalesce(named.gym, public.rls_gym());
    NEW.player := named.player;
  ELSE
    NEW.gym := OLD.gym;
    NEW.player := OLD.player;
  END IF;
  RETURN NEW;
END $$;
ALTER FUNCTION files_scope() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION files_scope() FROM PUBLIC;
CREATE OR REPLACE TRIGGER files_scope BEFORE INSERT OR UPDATE ON files FOR EACH ROW EXECUTE FUNCTION files_scope();
