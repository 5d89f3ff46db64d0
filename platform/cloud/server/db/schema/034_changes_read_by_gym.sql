-- A desktop reading the changes after its last number walked every change of the network since then and
-- kept, under the reading rule, the few of its own gym: 1.4 ms a read at 5,000 desktops, a fifth of the
-- database's time. Every change a member of a gym may read is of his gym, one of the network's own (no gym)
-- or his own account's; these are found by gym and number.
CREATE INDEX doc_changes_by_gym ON doc_changes (scope_gym, rev);
