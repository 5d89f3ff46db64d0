-- Each gym stores so many bytes of files in all, and the files of no gym (the administrator's advertisements)
-- as many again: one file is held to its own size by the server, but nothing held how many files a gym kept,
-- and a user could fill the database's disk for the whole network.
--
-- The bytes a gym holds are counted as its chunks are written and deleted, under the same transaction, in
-- a row of its own: two uploads of one gym take turns on that row, so the total is exact and checked on the
-- latest count; a file's bytes are its chunks' bytes, whatever size it announced. Removing bytes is never
-- refused, so that a gym over a lowered limit can make room. The limit is the server's setting, written here
-- when it starts; until then, 5 GiB.

CREATE TABLE file_total_limit (
  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
  bytes bigint NOT NULL CHECK (bytes > 0)
);
INSERT INTO file_total_limit (bytes) VALUES (5368709120);

-- The bytes stored by each gym; '' for the files of no gym (a gym's id is never empty).
CREATE TABLE file_totals (
  gym text COLLATE "C" PRIMARY KEY,
  bytes bigint NOT NULL CHECK (bytes >= 0)
);
INSERT INTO file_totals (gym, bytes)
  SELECT coalesce(f.gym, ''), sum(length(c.data)) FROM files f JOIN file_chunks c ON c.path = f.path
   GROUP BY 1;

-- Adds `delta` bytes to the total of gym `p_gym` (null: no gym), refusing to pass the limit.
CREATE FUNCTION file_total_add(p_gym text, delta bigint) RETURNS void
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

-- A chunk's bytes count for its file's gym. A chunk deleted with its file (the file's row gone already) was
-- counted off by the file's deletion.
CREATE FUNCTION file_chunks_count() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  owner text;
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    SELECT f.gym INTO owner FROM public.files f WHERE f.path = OLD.path;
    IF FOUND THEN
      PERFORM public.file_total_add(owner, -length(OLD.data)::bigint);
    END IF;
  END IF;
  IF TG_OP IN ('UPDATE', 'INSERT') THEN
    SELECT f.gym INTO owner FROM public.files f WHERE f.path = NEW.path;
    PERFORM public.file_total_add(owner, length(NEW.data)::bigint);
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER file_chunks_count AFTER INSERT OR UPDATE OR DELETE ON file_chunks
  FOR EACH ROW EXECUTE FUNCTION file_chunks_count();

-- A file deleted takes its chunks' bytes off its gym's total, before they go with it.
CREATE FUNCTION files_count_off() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM public.file_total_add(OLD.gym, -(SELECT coalesce(sum(length(c.data)), 0)::bigint
                                             FROM public.file_chunks c WHERE c.path = OLD.path));
  RETURN OLD;
END $$;
CREATE TRIGGER files_count_off BEFORE DELETE ON files FOR EACH ROW EXECUTE FUNCTION files_count_off();

-- Chunks emptied at once (the operator's TRUNCATE) leave every gym nothing.
CREATE FUNCTION file_chunks_emptied() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  DELETE FROM public.file_totals;
  RETURN NULL;
END $$;
CREATE TRIGGER file_chunks_emptied AFTER TRUNCATE ON file_chunks
  FOR EACH STATEMENT EXECUTE FUNCTION file_chunks_emptied();

-- The server writes its setting when it starts.
CREATE FUNCTION server_set_file_total_limit(bytes bigint) RETURNS void
  LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  UPDATE public.file_total_limit SET bytes = server_set_file_total_limit.bytes $$;

ALTER TABLE file_total_limit OWNER TO "@db@_definer";
ALTER TABLE file_totals OWNER TO "@db@_definer";
REVOKE ALL ON file_total_limit, file_totals FROM PUBLIC;
DO $$
DECLARE
  f text;
BEGIN
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p
            WHERE p.pronamespace = 'public'::regnamespace
              AND p.proname IN ('file_total_add', 'file_chunks_count', 'files_count_off',
                                'file_chunks_emptied', 'server_set_file_total_limit')
  LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, '@db@_definer');
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;
GRANT EXECUTE ON FUNCTION server_set_file_total_limit(bigint) TO "@db@_server";
