-- A staff account (a gym's owner or coach) may also train as a player. His own `players` document is the
-- one whose address and gym were last set by his gym's owner, the administrator or the operator; a coach
-- who set them would choose where his colleague lands. The paths of the player documents whose address
-- was last set so are kept here; documents from before are in no one's hands, and are set again by whoever
-- may (`korvane-cloud server add-player`).
CREATE TABLE staff_player_documents (
  path text COLLATE "C" PRIMARY KEY
);
REVOKE ALL ON staff_player_documents FROM PUBLIC;
GRANT SELECT, INSERT, DELETE ON staff_player_documents TO "@db@_definer";
