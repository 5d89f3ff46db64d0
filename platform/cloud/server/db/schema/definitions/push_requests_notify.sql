-- after 005
-- Notifications are seen by every listener of the database, whatever his rights: they carry the id only.
CREATE OR REPLACE FUNCTION push_requests_notify() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$
BEGIN
  PERFORM pg_notify('push_requests', NEW.id::text);
  RETURN NULL;
END $$;
ALTER FUNCTION push_requests_notify() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION push_requests_notify() FROM PUBLIC;
CREATE OR REPLACE TRIGGER push_requests_notify AFTER INSERT ON push_requests
  FOR EACH ROW EXECUTE FUNCTION push_requests_notify();
