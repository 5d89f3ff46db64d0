-- after 025
-- A file deleted takes its chunks' bytes off its gym's total, before they go with it.
CREATE OR REPLACE FUNCTION files_count_off() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM public.file_total_add(OLD.gym, -(SELECT coalesce(sum(length(c.data)), 0)::bigint
                                             FROM public.file_chunks c WHERE c.path = OLD.path));
  RETURN OLD;
END $$;
ALTER FUNCTION files_count_off() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION files_count_off() FROM PUBLIC;
CREATE OR REPLACE TRIGGER files_count_off BEFORE DELETE ON files FOR EACH ROW EXECUTE FUNCTION files_count_off();
