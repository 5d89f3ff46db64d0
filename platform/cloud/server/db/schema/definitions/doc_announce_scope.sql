-- after 031
-- Announces change `rev` to those who may read a document of `root` under `parent` in the given scope.
CREATE OR REPLACE FUNCTION doc_announce_scope(rev bigint, root text, parent text, gym text, coach text, player text)
  RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  -- The change number alone: see the top of 012.
  payload constant text := json_build_object('rev', rev)::text;
BEGIN
  -- The same channel and payload twice in a transaction are delivered once.
  PERFORM pg_notify('docs', payload);
  PERFORM pg_notify(public.doc_channel(gym), payload);
  IF gym IS NULL THEN
    RETURN;
  END IF;
  IF root IN ('tenants', 'exercises', 'ads') OR parent = 'users' OR (coach IS NULL AND player IS NULL) THEN
    PERFORM pg_notify(public.doc_scope_channel('w', gym), payload);
  END IF;
  IF coach IS NOT NULL THEN
    PERFORM pg_notify(public.doc_scope_channel('c', coach), payload);
  END IF;
  IF player IS NOT NULL THEN
    PERFORM pg_notify(public.doc_scope_channel('p', player), payload);
  END IF;
END $$;
ALTER FUNCTION doc_announce_scope(bigint,text,text,text,text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_announce_scope(bigint,text,text,text,text,text) FROM PUBLIC;
