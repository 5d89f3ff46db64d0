-- Files: reading, writing and deleting are separate rights, so that a player who may see his progress
-- pictures cannot delete or replace them; a player's photo and progress pictures belong to his gym (and to
-- him), whoever stores them first, so that no other gym can claim such a path before him; a wrong token
-- tells nothing about a file the caller may not read (not even that it exists); and the uploader is the
-- account the statement acts for, whichever role it took.

ALTER TABLE files ADD COLUMN player text COLLATE "C";

DROP POLICY IF EXISTS files_reach ON files;
DROP POLICY IF EXISTS file_chunks_reach ON file_chunks;
