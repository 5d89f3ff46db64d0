-- after 021
DROP POLICY IF EXISTS push_requests_own_insert ON push_requests;
CREATE POLICY push_requests_own_insert ON push_requests FOR INSERT TO "@db@_app"
  WITH CHECK (sender = (( SELECT rls_account_role() AS rls_account_role)) AND push_tokens_allowed(tokens));
DROP POLICY IF EXISTS push_requests_own_select ON push_requests;
CREATE POLICY push_requests_own_select ON push_requests FOR SELECT TO "@db@_app"
  USING (sender = (( SELECT rls_account_role() AS rls_account_role)));
DROP POLICY IF EXISTS push_requests_relay_select ON push_requests;
CREATE POLICY push_requests_relay_select ON push_requests FOR SELECT TO "@db@_relay"
  USING (true);
DROP POLICY IF EXISTS push_requests_relay_update ON push_requests;
CREATE POLICY push_requests_relay_update ON push_requests FOR UPDATE TO "@db@_relay"
  USING (true)
  WITH CHECK (true);
