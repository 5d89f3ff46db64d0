-- after 018
-- Whether a document's four names agree: a collection path of an odd number of segments, an id of one, the
-- collection its parent's last segment, each segment a name the store would give (not empty, ".", "..", and
-- without control characters or ones that turn the text's direction), and the path within what an index entry
-- holds.
CREATE OR REPLACE FUNCTION doc_identity_holds(p_path text, p_parent text, p_collection_id text, p_id text) RETURNS boolean
  LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE SET search_path = pg_catalog AS $$
BEGIN
  RETURN p_id <> '' AND strpos(p_id, '/') = 0 AND p_parent <> ''
     AND p_path = p_parent || '/' || p_id
     AND p_collection_id = regexp_replace(p_parent, '^.*/', '')
     AND (length(p_parent) - length(replace(p_parent, '/', ''))) % 2 = 0
     AND octet_length(p_path) <= 1024
     AND strpos('/' || p_path || '/', '//') = 0
     AND strpos('/' || p_path || '/', '/./') = 0
     AND strpos('/' || p_path || '/', '/../') = 0
     AND p_path !~ '[\x01-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]';
END $$;
