-- after 020
-- What the uploader cannot choose, as in 004; the uploader is the account the statement acts for.
CREATE OR REPLACE FUNCTION files_stamp() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, public, pg_temp AS $$
BEGIN
  NEW.version := nextval('public.file_versions');
  NEW.updated_at := now();
  IF TG_OP = 'INSERT' THEN
    -- 256 random bits (two version-4 identifiers hold 244 of them), in the URL-safe Base64 alphabet.
    NEW.token := translate(encode(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid()), 'base64'),
                           '+/=', '-_');
    NEW.uploaded_by := coalesce(public.rls_account_role(), current_user);
    NEW.created_at := now();
  ELSE
    IF NEW.path <> OLD.path THEN
      RAISE EXCEPTION 'an object keeps its path' USING ERRCODE = 'check_violation';
    END IF;
    NEW.token := OLD.token;
    NEW.uploaded_by := OLD.uploaded_by;
    NEW.created_at := OLD.created_at;
  END IF;
  RETURN NEW;
END $$;
CREATE OR REPLACE TRIGGER files_stamp BEFORE INSERT OR UPDATE ON files FOR EACH ROW EXECUTE FUNCTION files_stamp();
