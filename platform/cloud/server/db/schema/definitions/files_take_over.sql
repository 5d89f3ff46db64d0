-- after 041
-- An upload over a file whose gym is not the one its writer gives it (stored at that name by someone
-- else before these rules) takes the file over: a new token, so that no earlier address reads it, the
-- writer's gym and name as its uploader, and none of the old bytes, counted off the gym that held them.
-- Runs after files_scope and files_stamp, which keep a file's gym, token and uploader across uploads.
CREATE OR REPLACE FUNCTION files_take_over() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  named record;
  gym text;
BEGIN
  -- The operator's own changes (no account acts) take nothing over.
  IF public.rls_kind() IS NULL THEN
    RETURN NEW;
  END IF;
  named := public.file_named_owner(NEW.path);
  gym := coalesce(named.gym, public.rls_gym());
  IF gym IS NOT DISTINCT FROM OLD.gym THEN
    RETURN NEW;
  END IF;
  DELETE FROM public.file_chunks c WHERE c.path = OLD.path;
  NEW.gym := gym;
  NEW.player := named.player;
  NEW.token := translate(encode(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid()), 'base64'),
                         '+/=', '-_');
  NEW.uploaded_by := coalesce(public.rls_account_role(), current_user);
  NEW.created_at := now();
  RETURN NEW;
END $$;
ALTER FUNCTION files_take_over() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION files_take_over() FROM PUBLIC;
CREATE OR REPLACE TRIGGER files_take_over BEFORE UPDATE ON files FOR EACH ROW EXECUTE FUNCTION files_take_over();
