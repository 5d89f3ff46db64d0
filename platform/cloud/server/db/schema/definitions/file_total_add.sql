-- after 025
-- Adds `delta` bytes to the total of gym `p_gym` (null: no gym), refusing to pass the limit.
CREATE OR REPLACE FUNCTION file_total_add(p_gym text, delta bigint) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  held bigint;
  most constant bigint := (SELECT l.bytes FROM public.file_total_limit l);
BEGIN
  IF delta = 0 THEN
    RETURN;
  END IF;
  INSERT INTO public.file_totals AS t (gym, bytes) VALUES (coalesce(p_gym, ''), greatest(delta, 0))
    ON CONFLICT (gym) DO UPDATE SET bytes = greatest(t.bytes + delta, 0)
    RETURNING t.bytes INTO held;
  IF delta > 0 AND held > most THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000',
      MESSAGE = format('resource-exhausted: %s would take more than %s: delete some of them first',
                       CASE WHEN p_gym IS NULL THEN 'the network''s own files' ELSE 'this gym''s files' END,
                       pg_size_pretty(most));
  END IF;
END $$;
ALTER FUNCTION file_total_add(text,bigint) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION file_total_add(text,bigint) FROM PUBLIC;
