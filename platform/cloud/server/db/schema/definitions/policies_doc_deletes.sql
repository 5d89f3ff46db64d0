-- after 033
DROP POLICY IF EXISTS doc_deletes_read ON doc_deletes;
CREATE POLICY doc_deletes_read ON doc_deletes FOR SELECT TO "@db@_app"
  USING (
    ( SELECT rls_kind() = 'super'::text)
    OR scope_gym = (( SELECT rls_gym() AS rls_gym))
      AND (
        (( SELECT rls_kind() AS rls_kind)) = 'owner'::text
        OR (( SELECT rls_kind() AS rls_kind)) = 'coach'::text
          AND (
            scope_coach = (( SELECT rls_uid() AS rls_uid))
            OR (root = ANY (ARRAY['tenants'::text, 'exercises'::text, 'ads'::text]))
          )
        OR (( SELECT rls_kind() AS rls_kind)) = 'player'::text
          AND (root = ANY (ARRAY['tenants'::text, 'exercises'::text, 'ads'::text]))
        OR scope_player = (( SELECT rls_player() AS rls_player))
        OR parent = 'users'::text
          AND id = (( SELECT rls_player_coach() AS rls_player_coach))
      )
    OR root = 'ads'::text AND scope_gym IS NULL AND (( SELECT rls_kind() AS rls_kind)) IS NOT NULL
    OR parent = 'users'::text AND id = (( SELECT rls_uid() AS rls_uid))
  );
