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
GRANT SELECT ON files, file_chunks TO "@db@_definer";

-- Users store, read and remove objects; the columns the trigger sets are not theirs to write.
REVOKE ALL ON files, file_chunks, file_versions FROM PUBLIC;
GRANT SELECT, DELETE ON files TO "@db@_app";
GRANT INSERT (path, content_type, size), UPDATE (content_type, size) ON files TO "@db@_app";
GRANT SELECT, INSERT, DELETE ON file_chunks TO "@db@_app";
GRANT USAGE ON SEQUENCE file_versions TO "@db@_app";
