-- after 033
-- Who reads, makes, changes and removes which documents. The super administrator reaches every one; a gym's
-- owner the documents of his gym; a coach his own players' and his gym's common ones (tenants, exercises,
-- ads); a player his gym's common ones; everyone the network's ads and his own staff record. Whoever has a
-- player document of his own (rls_player: a coach may be another coach's player) reaches its documents and
-- his coach's staff record as a player does, and doc_guard holds his writes there to a player's. The
-- server's document writer reaches what rls_operator lets it. Each caller's facts are asked as
-- "(SELECT rls_...())" so that they are read once per statement, and rls_kind() = 'super' as one yes-or-no
-- question so that the planner counts it as true half the time.
DROP POLICY IF EXISTS docs_delete ON docs;
CREATE POLICY docs_delete ON docs FOR DELETE TO "@db@_app"
  USING (
    ( SELECT rls_kind() = 'super'::text)
    OR scope_gym = (( SELECT rls_gym() AS rls_gym))
      AND (
        (( SELECT rls_kind() AS rls_kind)) = 'owner'::text
        AND (root = ANY (ARRAY['users'::text, 'players'::text, 'programs'::text, 'diets'::text, 'supplements'::text, 'exercises'::text, 'help_requests'::text]))
        OR (( SELECT rls_kind() AS rls_kind)) = 'coach'::text
          AND scope_coach = (( SELECT rls_uid() AS rls_uid))
          AND (root = ANY (ARRAY['players'::text, 'programs'::text, 'diets'::text, 'supplements'::text, 'exercises'::text, 'help_requests'::text]))
        OR scope_player = (( SELECT rls_player() AS rls_player))
          AND (root = ANY (ARRAY['players'::text, 'programs'::text, 'diets'::text, 'supplements'::text, 'help_requests'::text]))
      )
  );
DROP POLICY IF EXISTS docs_insert ON docs;
CREATE POLICY docs_insert ON docs FOR INSERT TO "@db@_app"
  WITH CHECK (
    ( SELECT rls_kind() = 'super'::text)
    OR scope_gym = (( SELECT rls_gym() AS rls_gym))
      AND (
        (( SELECT rls_kind() AS rls_kind)) = 'owner'::text
        AND (
          (root = ANY (ARRAY['users'::text, 'players'::text, 'programs'::text, 'diets'::text, 'supplements'::text, 'exercises'::text, 'help_requests'::text]))
          OR root = 'tenants'::text
        )
        OR (( SELECT rls_kind() AS rls_kind)) = 'coach'::text
          AND (
            scope_coach = (( SELECT rls_uid() AS rls_uid))
            AND (
              (root = ANY (ARRAY['players'::text, 'programs'::text, 'diets'::text, 'supplements'::text, 'exercises'::text, 'help_requests'::text]))
              OR root = 'users'::text
            )
            OR parent = 'tenants'::text AND id = (( SELECT rls_gym() AS rls_gym))
          )
        OR (( SELECT rls_kind() AS rls_kind)) = 'player'::text AND root = 'ads'::text
        OR scope_player = (( SELECT rls_player() AS rls_player))
      )
    OR root = 'ads'::text
      AND scope_gym IS NULL
      AND (( SELECT rls_kind() AS rls_kind)) = 'player'::text
  );
DROP POLICY IF EXISTS docs_operator ON docs;
CREATE POLICY docs_operator ON docs FOR ALL TO "@db@_doc_writer"
  USING (( SELECT rls_operator() AS rls_operator))
  WITH CHECK (( SELECT rls_operator() AS rls_operator));
DROP POLICY IF EXISTS docs_read ON docs;
CREATE POLICY docs_read ON docs FOR SELECT TO "@db@_app"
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
DROP POLICY IF EXISTS docs_update ON docs;
CREATE POLICY docs_update ON docs FOR UPDATE TO "@db@_app"
  USING (
    ( SELECT rls_kind() = 'super'::text)
    OR scope_gym = (( SELECT rls_gym() AS rls_gym))
      AND (
        (( SELECT rls_kind() AS rls_kind)) = 'owner'::text
        AND (
          (root = ANY (ARRAY['users'::text, 'players'::text, 'programs'::text, 'diets'::text, 'supplements'::text, 'exercises'::text, 'help_requests'::text]))
          OR root = 'tenants'::text
        )
        OR (( SELECT rls_kind() AS rls_kind)) = 'coach'::text
          AND (
            scope_coach = (( SELECT rls_uid() AS rls_uid))
            AND (
              (root = ANY (ARRAY['players'::text, 'programs'::text, 'diets'::text, 'supplements'::text, 'exercises'::text, 'help_requests'::text]))
              OR root = 'users'::text
            )
            OR parent = 'tenants'::text AND id = (( SELECT rls_gym() AS rls_gym))
          )
        OR (( SELECT rls_kind() AS rls_kind)) = 'player'::text AND root = 'ads'::text
        OR scope_player = (( SELECT rls_player() AS rls_player))
      )
    OR root = 'ads'::text AND scope_gym IS NULL AND (( SELECT rls_kind() AS rls_kind)) = 'player'::text
  )
  WITH CHECK (
    ( SELECT rls_kind() = 'super'::text)
    OR scope_gym = (( SELECT rls_gym() AS rls_gym))
      AND (
        (( SELECT rls_kind() AS rls_kind)) = 'owner'::text
        AND (
          (root = ANY (ARRAY['users'::text, 'players'::text, 'programs'::text, 'diets'::text, 'supplements'::text, 'exercises'::text, 'help_requests'::text]))
          OR root = 'tenants'::text
        )
        OR (( SELECT rls_kind() AS rls_kind)) = 'coach'::text
          AND (
            scope_coach = (( SELECT rls_uid() AS rls_uid))
            AND (
              (root = ANY (ARRAY['players'::text, 'programs'::text, 'diets'::text, 'supplements'::text, 'exercises'::text, 'help_requests'::text]))
              OR root = 'users'::text
            )
            OR parent = 'tenants'::text AND id = (( SELECT rls_gym() AS rls_gym))
          )
        OR (( SELECT rls_kind() AS rls_kind)) = 'player'::text AND root = 'ads'::text
        OR scope_player = (( SELECT rls_player() AS rls_player))
      )
    OR root = 'ads'::text
      AND scope_gym IS NULL
      AND (( SELECT rls_kind() AS rls_kind)) = 'player'::text
  );
-- A caller's own player document was once read by his address in any gym.
DROP FUNCTION IF EXISTS rls_email();
