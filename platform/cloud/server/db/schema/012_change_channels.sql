-- Each change is announced where those who may read it listen, rather than to every desktop: a commit woke
-- every connected desktop, each read the change feed and recounted its live counts, so that the server's
-- work grew with commits times desktops.
--
--   "docs"            every change; the super administrator's desktop (and the server's own tools) listen here.
--   "docs_all"        changes of documents of no gym (advertisements aimed at every gym and the like); every
--                     other desktop listens here.
--   "docs_g_<key>"    changes of one gym's documents; every desktop of that gym listens here.
--
-- A document that changes gym (a player moved to another gym, an advertisement aimed at one gym or at all) is
-- announced on the channels of both its old and its new gym, so that both sides read the change feed.
--
-- Listening needs no right in PostgreSQL: anyone connected may listen on any channel. So an announcement
-- carries nothing but the change number, as the single channel did: never a path, an id or a body; the
-- listener reads what changed through the change feed under his own rights. A gym's channel tells no more
-- than "docs" already tells every listener, only less of it. Its name is a digest of the gym's id with a key
-- of this database that no user can read, so that nobody can find a gym's channel from its id: the server
-- gives each desktop the names of its own channels (doc_change_channels).

CREATE TABLE doc_channel_key (
  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
  key text NOT NULL
);
INSERT INTO doc_channel_key (key) VALUES (replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''));

ALTER TABLE doc_channel_key OWNER TO "@db@_definer";
REVOKE ALL ON doc_channel_key FROM PUBLIC;
