-- Files go only to the folders the program writes, each name tied to the one who may write it, so that no
-- one stores a file elsewhere nor takes a name that is another's before him:
--
--   ads/*, gym_logos/*, any other folder   the administrator
--   user_profiles/<uid>.jpg                 the account <uid> (a gym's owner or coach)
--   videos/<uid>_*                          the account <uid> (a gym's owner or coach)
--   notifications/<gym>_*                   the gym's owner
--   players_profiles/<gym>_*                the gym's owner and coaches
--   players_profiles/<player>.jpg           the player himself, his coach and his gym's owner
--   players_progress/<player>_*             his coach and his gym's owner
--
-- (A player's photo is named by an id without "_", so a "<gym>_" name is never a player's.) The
-- administrator may write any path. Staff may still delete their gym's files of any name, as the program does with a player or an
-- exercise it deletes, and with pictures stored before names carried their writer.
--
-- A file someone else stored at a name before these rules does not refuse the name's rightful writer: his
-- upload takes it over as a new file, with a token of its own and his gym, and its old bytes go.

GRANT DELETE ON file_chunks TO "@db@_definer";
