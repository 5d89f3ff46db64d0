-- after 035
-- Announces change `rev`, a change of the counts of `gym`'s document, to those who may read it.
CREATE OR REPLACE FUNCTION doc_announce_count(rev bigint, gym text) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  payload constant text := json_build_object('rev', rev)::text;
BEGIN
  PERFORM pg_notify('docs', payload);
  PERFORM pg_notify(public.doc_channel(gym), payload);
  PERFORM pg_notify(public.doc_scope_channel('q', gym), payload);
END $$;
ALTER FUNCTION doc_announce_count(bigint,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_announce_count(bigint,text) FROM PUBLIC;
