-- Uploaded files: one row per object and its bytes in chunks of 1 MiB (chunk n holds bytes n MiB onwards).
-- The chunks are stored uncompressed out of line: uploads are mostly pictures and videos, which do not
-- compress, and reading a chunk then costs no decompression.
--
-- Every object has a token that is drawn by the server when the object is first stored and kept across
-- re-uploads, so download addresses already written into documents stay valid. Whoever holds the token may
-- read the object through read_file_info and read_file_chunk, whatever his other rights.
CREATE SEQUENCE file_versions;

CREATE TABLE files (
  path text PRIMARY KEY
    CHECK (path <> '' AND left(path, 1) <> '/' AND strpos(path, E'\\') = 0
           AND strpos('/' || path || '/', '//') = 0 AND strpos('/' || path || '/', '/./') = 0
           AND strpos('/' || path || '/', '/../') = 0 AND path !~ '[\x01-\x1f\x7f-\x9f]'),
  content_type text NOT NULL DEFAULT '',
  size bigint NOT NULL CHECK (size >= 0),
  token text NOT NULL,
  -- Changes with every upload: a copy made for reading is current while its version is.
  version bigint NOT NULL,
  uploaded_by name NOT NULL,
  created_at timestamptz NOT NULL,
  updated_at timestamptz NOT NULL
);

CREATE TABLE file_chunks (
  path text NOT NULL REFERENCES files (path) ON DELETE CASCADE,
  n integer NOT NULL CHECK (n >= 0),
  data bytea NOT NULL CHECK (length(data) <= 1048576),
  PRIMARY KEY (path, n)
);
ALTER TABLE file_chunks ALTER COLUMN data SET STORAGE EXTERNAL;

-- What the uploader cannot choose: the token, the version, who uploaded and when.
CREATE FUNCTION files_stamp() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, public, pg_temp AS $$
BEGIN
  NEW.version := nextval('public.file_versions');
  NEW.updated_at := now();
  IF TG_OP = 'INSERT' THEN
    -- 256 random bits (two version-4 identifiers hold 244 of them), in the URL-safe Base64 alphabet.
    NEW.token := translate(encode(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid()), 'base64'),
                           '+/=', '-_');
    NEW.uploaded_by := current_user;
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

CREATE TRIGGER files_stamp BEFORE INSERT OR UPDATE ON files FOR EACH ROW EXECUTE FUNCTION files_stamp();

-- The object `p_path` for whoever holds its token: "no_data_found" when there is no such object,
-- "insufficient_privilege" when the token is not its own. The tokens are compared by their digests, so the
-- time the comparison takes tells nothing about the right token.
CREATE FUNCTION read_file_info(p_path text, p_token text,
                               OUT size bigint, OUT content_type text, OUT version bigint, OUT chunks integer)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$
DECLARE
  stored text;
BEGIN
  SELECT f.size, f.content_type, f.version, f.token INTO size, content_type, version, stored
    FROM public.files f WHERE f.path = p_path;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no object at %', p_path USING ERRCODE = 'no_data_found';
  END IF;
  IF p_token IS NULL OR sha256(convert_to(p_token, 'UTF8')) <> sha256(convert_to(stored, 'UTF8')) THEN
    RAISE EXCEPTION 'the token does not match the object' USING ERRCODE = 'insufficient_privilege';
  END IF;
  SELECT count(*)::integer INTO chunks FROM public.file_chunks c WHERE c.path = p_path;
END $$;

-- Chunk `p_n` of the object, for whoever holds its token (null past the last chunk).
CREATE FUNCTION read_file_chunk(p_path text, p_token text, p_n integer) RETURNS bytea
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$
DECLARE
  stored text;
  bytes bytea;
BEGIN
  SELECT f.token INTO stored FROM public.files f WHERE f.path = p_path;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no object at %', p_path USING ERRCODE = 'no_data_found';
  END IF;
  IF p_token IS NULL OR sha256(convert_to(p_token, 'UTF8')) <> sha256(convert_to(stored, 'UTF8')) THEN
    RAISE EXCEPTION 'the token does not match the object' USING ERRCODE = 'insufficient_privilege';
  END IF;
  SELECT c.data INTO bytes FROM public.file_chunks c WHERE c.path = p_path AND c.n = p_n;
  RETURN bytes;
END $$;

ALTER FUNCTION read_file_info(text, text) OWNER TO "@db@_definer";
ALTER FUNCTION read_file_chunk(text, text, integer) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION read_file_info(text, text), read_file_chunk(text, text, integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION read_file_info(text, text), read_file_chunk(text, text, integer) TO "@db@_app";
GRANT SELECT ON files, file_chunks TO "@db@_definer";

-- Users store, read and remove objects; the columns the trigger sets are not theirs to write.
REVOKE ALL ON files, file_chunks, file_versions FROM PUBLIC;
GRANT SELECT, DELETE ON files TO "@db@_app";
GRANT INSERT (path, content_type, size), UPDATE (content_type, size) ON files TO "@db@_app";
GRANT SELECT, INSERT, DELETE ON file_chunks TO "@db@_app";
GRANT USAGE ON SEQUENCE file_versions TO "@db@_app";
