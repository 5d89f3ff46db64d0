-- after 021
-- How many messages (requests times their tokens) one sender may queue in a minute, by the kind of his
-- account: the administrator's campaigns reach the whole network, an owner messages his gym's members one
-- text each, a player asks his coach for help now and then; coaches send none.
CREATE OR REPLACE FUNCTION push_messages_per_minute(kind text) RETURNS integer
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS $$
  SELECT CASE kind WHEN 'super' THEN 20000 WHEN 'owner' THEN 2000 WHEN 'player' THEN 5 ELSE 0 END $$;
