-- after 041
DROP POLICY IF EXISTS files_delete ON files;
CREATE POLICY files_delete ON files FOR DELETE TO "@db@_app"
  USING (rls_file_removable(path, gym));
DROP POLICY IF EXISTS files_insert ON files;
CREATE POLICY files_insert ON files FOR INSERT TO "@db@_app"
  WITH CHECK (rls_file_writable(path, gym));
DROP POLICY IF EXISTS files_read ON files;
CREATE POLICY files_read ON files FOR SELECT TO "@db@_app"
  USING (rls_file_readable(path, gym, uploaded_by::text));
DROP POLICY IF EXISTS files_update ON files;
CREATE POLICY files_update ON files FOR UPDATE TO "@db@_app"
  USING (rls_file_writable(path, gym))
  WITH CHECK (rls_file_writable(path, gym));
