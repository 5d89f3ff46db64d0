-- after 019
-- The documents at `paths` a batch writes, locked until the transaction ends; those the caller may not
-- change are left out.
CREATE OR REPLACE FUNCTION doc_lock_for_write(paths text[])
  RETURNS TABLE (path text, data text, create_micros bigint, update_micros bigint)
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF cardinality(paths) > 500 THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000', MESSAGE = 'invalid-argument: a batch holds at most 500 writes';
  END IF;
  RETURN QUERY
    SELECT d.path::text, d.data::text, (extract(epoch FROM d.create_time) * 1000000)::bigint,
           (extract(epoch FROM d.update_time) * 1000000)::bigint
      FROM public.docs d WHERE d.path = ANY (paths) ORDER BY d.path FOR UPDATE OF d;
END $$;
ALTER FUNCTION doc_lock_for_write(text[]) OWNER TO "@db@_doc_writer";
REVOKE ALL ON FUNCTION doc_lock_for_write(text[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION doc_lock_for_write(text[]) TO "@db@_app";
