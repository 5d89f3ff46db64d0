-- after 002
-- Writers number their changes in commit order: the lock is held until the transaction ends.
CREATE OR REPLACE FUNCTION doc_take_change_lock() RETURNS void
  LANGUAGE sql VOLATILE
  AS $$ SELECT pg_advisory_xact_lock(7321554013) $$;
ALTER FUNCTION doc_take_change_lock() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_take_change_lock() FROM PUBLIC;
