-- Announcements come from the store alone. Every desktop's stream trusts the change numbers heard on the
-- documents' channels, and pg_notify is anyone's by default: a statement acting for a user could announce a
-- change that never happened on any channel, his gym's or another's, and wake every listener of it as often
-- as he liked. The store's own functions announce as the definer; the push queue's trigger, which announced
-- as whoever queued a request, announces as the definer too.

REVOKE EXECUTE ON FUNCTION pg_catalog.pg_notify(text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pg_catalog.pg_notify(text, text) TO "@db@_definer";
