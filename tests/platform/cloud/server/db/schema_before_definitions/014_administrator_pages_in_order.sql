-- The planner estimates the reading rule before it knows who reads: "(SELECT rls_kind()) = 'super'" counted as
-- one value among hundreds, so it expected a handful of rows from any read and chose to fetch and sort all
-- matching documents rather than walk an index in order and stop at the page. For the administrator's
-- directory of every player that meant reading all of them for each page. Asked as one yes-or-no question,
-- the test is counted as true half the time, which leaves index walks their fair price; what each role may
-- read is unchanged.
DO $$
DECLARE
  is_super constant text := '(SELECT public.rls_kind() = ''super'')';
  is_owner constant text := '(SELECT public.rls_kind()) = ''owner''';
  is_coach constant text := '(SELECT public.rls_kind()) = ''coach''';
  is_player constant text := '(SELECT public.rls_kind()) = ''player''';
  my_gym constant text := 'scope_gym = (SELECT public.rls_gym())';
  mine_as_coach constant text := 'scope_coach = (SELECT public.rls_uid())';
  mine_as_player constant text := 'scope_player = (SELECT public.rls_player())';
  gym_wide constant text := 'root IN (''tenants'', ''exercises'', ''ads'')';
  owned constant text := 'root IN (''users'', ''players'', ''programs'', ''diets'', ''supplements'', '
                         '''exercises'', ''help_requests'')';
  coached constant text := 'root IN (''players'', ''programs'', ''diets'', ''supplements'', ''exercises'', '
                           '''help_requests'')';
  played constant text := 'root IN (''players'', ''programs'', ''diets'', ''supplements'', ''help_requests'')';
  reading text;
  changing text;
  deleting text;
  t text;
BEGIN
  reading := format('%s OR (%s AND (%s OR (%s AND (%s OR %s)) OR (%s AND (%s OR %s OR '
                    '(parent = ''users'' AND id = (SELECT public.rls_player_coach()))))))'
                    ' OR (root = ''ads'' AND scope_gym IS NULL AND (SELECT public.rls_kind()) IS NOT NULL)'
                    ' OR (parent = ''users'' AND id = (SELECT public.rls_uid()))',
                    is_super, my_gym, is_owner, is_coach, mine_as_coach, gym_wide, is_player, mine_as_player,
                    gym_wide);
  changing := format('%s OR (%s AND ((%s AND (%s OR root = ''tenants'')) OR (%s AND ((%s AND (%s OR root = '
                     '''users'')) OR (parent = ''tenants'' AND id = (SELECT public.rls_gym())))) '
                     'OR (%s AND (%s OR root = ''ads''))))'
                     ' OR (root = ''ads'' AND scope_gym IS NULL AND %s)',
                     is_super, my_gym, is_owner, owned, is_coach, mine_as_coach, coached, is_player,
                     mine_as_player, is_player);
  deleting := format('%s OR (%s AND ((%s AND %s) OR (%s AND %s AND %s) OR (%s AND %s AND %s)))',
                     is_super, my_gym, is_owner, owned, is_coach, mine_as_coach, coached, is_player,
                     mine_as_player, played);
  FOREACH t IN ARRAY ARRAY['docs', 'doc_deletes'] LOOP
    EXECUTE format('ALTER POLICY %I ON %I USING (%s)', t || '_read', t, reading);
  END LOOP;
  EXECUTE format('ALTER POLICY docs_insert ON docs WITH CHECK (%s)', changing);
  EXECUTE format('ALTER POLICY docs_update ON docs USING (%s) WITH CHECK (%s)', changing, changing);
  EXECUTE format('ALTER POLICY docs_delete ON docs USING (%s)', deleting);
END $$;
