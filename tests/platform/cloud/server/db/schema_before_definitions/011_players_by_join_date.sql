-- The players directory of the whole network (the super administrator's, no gym chosen) pages through every
-- player newest first: without an index that starts with the join date, each page sorted all of them.
CREATE INDEX docs_joined ON docs (parent, f_joined_at, path);
