-- after 020
DROP POLICY IF EXISTS file_chunks_delete ON file_chunks;
CREATE POLICY file_chunks_delete ON file_chunks FOR DELETE TO "@db@_app"
  USING (rls_file_path_writable(path));
DROP POLICY IF EXISTS file_chunks_insert ON file_chunks;
CREATE POLICY file_chunks_insert ON file_chunks FOR INSERT TO "@db@_app"
  WITH CHECK (rls_file_path_writable(path));
DROP POLICY IF EXISTS file_chunks_read ON file_chunks;
CREATE POLICY file_chunks_read ON file_chunks FOR SELECT TO "@db@_app"
  USING ((EXISTS ( SELECT 1
   FROM files f
  WHERE f.path = file_chunks.path)));
