-- after 045
-- Takes, for the rest of the transaction, room for a commit writing `documents` documents: in its account's
-- room and in its gym's (doc_write_room), as shares of 5 documents each, every share an advisory lock of
-- the transaction's. Refused for now (resource-exhausted) when either has too few shares free: the shares
-- already taken go with the transaction the caller rolls back. What acts for no account (the operator, the
-- server's own work) takes none.
CREATE OR REPLACE FUNCTION doc_take_write_room(documents integer) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  share constant integer := 5;
  caller record;
  room public.doc_write_room;
  needed integer := greatest(1, (documents + share - 1) / share);
  holder text;
  shares integer;
  taken integer;
  slot integer;
BEGIN
  caller := public.rls_account();
  IF caller.uid IS NULL THEN
    RETURN;
  END IF;
  SELECT * INTO room FROM public.doc_write_room;
  FOREACH holder IN ARRAY ARRAY['a:' || caller.uid, 'g:' || caller.gym] LOOP
    CONTINUE WHEN holder IS NULL;
    shares := CASE WHEN holder LIKE 'a:%' THEN room.account_documents ELSE room.gym_documents END / share;
    taken := 0;
    slot := 0;
    WHILE taken < least(needed, shares) AND slot < shares LOOP
      -- A lock of its own per holder and share: two holders meet on one only if 64 bits of hash meet.
      IF pg_try_advisory_xact_lock(hashtextextended(holder || '/' || slot, 7321554014)) THEN
        taken := taken + 1;
      END IF;
      slot := slot + 1;
    END LOOP;
    IF shares = 0 OR taken < least(needed, shares) THEN
      RAISE EXCEPTION USING ERRCODE = 'TV000',
        MESSAGE = 'resource-exhausted: this account''s or gym''s saves take all their room for now; '
                  'this one goes later';
    END IF;
  END LOOP;
END $$;
ALTER FUNCTION doc_take_write_room(integer) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_take_write_room(integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_take_write_room(integer) TO "@db@_app";
