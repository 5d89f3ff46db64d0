-- One account's bulk saves held the change lock for as long as each of its commits numbered its changes, and
-- it could have as many commits at once as every server of the network let it have calls: the saves of
-- every other gym waited behind them. The documents a commit writes are now counted against room its account
-- and its gym share across every server of the network, taken by the commit's transaction for as long as it
-- lasts (and so given back when it ends, however it ends: committed, rolled back, or its connection lost); a
-- commit that finds no room is refused for now, and its desktop sends it again later.
--
-- The room is in documents, for each account and for each gym; the operator may change it here. A commit
-- that writes more than the whole room of its account or gym waits for all of it to be free.
CREATE TABLE doc_write_room (
  one boolean PRIMARY KEY DEFAULT true CHECK (one),
  account_documents integer NOT NULL CHECK (account_documents >= 0),
  gym_documents integer NOT NULL CHECK (gym_documents >= 0)
);
INSERT INTO doc_write_room (account_documents, gym_documents) VALUES (125, 50);
ALTER TABLE doc_write_room OWNER TO "@db@_definer";
REVOKE ALL ON doc_write_room FROM PUBLIC;
