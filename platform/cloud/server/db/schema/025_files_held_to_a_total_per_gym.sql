-- Each gym stores so many bytes of files in all, and the files of no gym (the administrator's advertisements)
-- as many again: one file is held to its own size by the server, but nothing held how many files a gym kept,
-- and a user could fill the database's disk for the whole network.
--
-- The bytes a gym holds are counted as its chunks are written and deleted, under the same transaction, in
-- a row of its own: two uploads of one gym take turns on that row, so the total is exact and checked on the
-- latest count; a file's bytes are its chunks' bytes, whatever size it announced. Removing bytes is never
-- refused, so that a gym over a lowered limit can make room. The limit is the server's setting, written here
-- when it starts; until then, 5 GiB.

CREATE TABLE file_total_limit (
  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
  bytes bigint NOT NULL CHECK (bytes > 0)
);
INSERT INTO file_total_limit (bytes) VALUES (5368709120);

-- The bytes stored by each gym; '' for the files of no gym (a gym's id is never empty).
CREATE TABLE file_totals (
  gym text COLLATE "C" PRIMARY KEY,
  bytes bigint NOT NULL CHECK (bytes >= 0)
);
INSERT INTO file_totals (gym, bytes)
  SELECT coalesce(f.gym, ''), sum(length(c.data)) FROM files f JOIN file_chunks c ON c.path = f.path
   GROUP BY 1;

ALTER TABLE file_total_limit OWNER TO "@db@_definer";
ALTER TABLE file_totals OWNER TO "@db@_definer";
REVOKE ALL ON file_total_limit, file_totals FROM PUBLIC;
