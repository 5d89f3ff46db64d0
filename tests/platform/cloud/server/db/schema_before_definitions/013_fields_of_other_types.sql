-- A page ordered by a typed column reads, beside the page itself, the documents holding the ordered field
-- with another type than the column's (they sort before or after every value of the column). Such documents
-- are rare, but finding them without an index meant reading every document of the collection on each page:
-- the network-wide players directory read all players for every page of 25. These indexes hold the rare
-- documents alone, so that finding them costs their own number.
CREATE INDEX docs_other_types ON docs (parent, path)
  WHERE (f_email IS NULL AND data ? 'email')
     OR (f_created_at IS NULL AND data ? 'createdAt')
     OR (f_brand_name IS NULL AND data ? 'brandName')
     OR (f_tenant_id IS NULL AND data ? 'tenantId')
     OR (f_role IS NULL AND data ? 'role')
     OR (f_branch IS NULL AND data ? 'branch')
     OR (f_coach_id IS NULL AND data ? 'coachId')
     OR (f_joined_at IS NULL AND data ? 'joinedAt')
     OR (f_is_active IS NULL AND data ? 'isActive')
     OR (f_goal IS NULL AND data ? 'goal')
     OR (f_player_id IS NULL AND data ? 'playerId')
     OR (f_start_date IS NULL AND data ? 'startDate')
     OR (f_updated_at IS NULL AND data ? 'updatedAt')
     OR (f_priority IS NULL AND data ? 'priority')
     OR (f_target_tenant_id IS NULL AND data ? 'targetTenantId');
