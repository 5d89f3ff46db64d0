-- The document store. Each document is one row: its path split into the collection path that holds it
-- ("parent"), the collection's own id and the document id, its body as JSONB in the form the client's value
-- codec writes (tagged objects for what JSON lacks: timestamps, bytes, NaN and infinite doubles), its times,
-- and the change number of its last write.
--
-- Row security (added later) stops JSONB expressions from using indexes, since the operators on JSONB are not
-- leakproof. So every field a screen filters or orders on gets a typed column computed from the body, with an
-- index for each access path the screens use; those columns hold the field only when it has their type, so a
-- condition on one is exact for that type and the client looks after documents holding another.
--
-- Every write takes a change number from one sequence, after taking a lock that makes writers number their
-- changes in the order they commit: a reader that has seen change N has seen every change before it. Deletions
-- leave a row in doc_deletes with their own number. Each change is announced on the channel "docs" with its
-- keys only (collection path, id, change number): listening needs no right, so a body must never travel there;
-- the listener reads the document again under its own rights.

CREATE SEQUENCE doc_rev_seq;

-- The time of the last commit, so that commit times only move forward.
CREATE TABLE doc_clock (
  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
  last_commit timestamptz NOT NULL DEFAULT '-infinity'
);
INSERT INTO doc_clock DEFAULT VALUES;

CREATE TABLE docs (
  path text COLLATE "C" PRIMARY KEY,
  parent text COLLATE "C" NOT NULL,
  collection_id text COLLATE "C" NOT NULL,
  id text COLLATE "C" NOT NULL,
  data jsonb NOT NULL,
  create_time timestamptz NOT NULL,
  update_time timestamptz NOT NULL,
  rev bigint NOT NULL,
  -- The fields the screens filter and order on.
  f_email text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'email')) STORED,
  f_created_at text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'createdAt')) STORED,
  f_brand_name text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'brandName')) STORED,
  f_tenant_id text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'tenantId')) STORED,
  f_role text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'role')) STORED,
  f_branch text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'branch')) STORED,
  f_coach_id text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'coachId')) STORED,
  f_joined_at text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'joinedAt')) STORED,
  f_is_active boolean GENERATED ALWAYS AS (doc_bool(data -> 'isActive')) STORED,
  f_goal text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'goal')) STORED,
  f_player_id text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'playerId')) STORED,
  f_start_date text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'startDate')) STORED,
  f_updated_at text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'updatedAt')) STORED,
  f_priority float8 GENERATED ALWAYS AS (doc_float(data -> 'priority')) STORED,
  f_target_tenant_id text COLLATE "C" GENERATED ALWAYS AS (doc_text(data -> 'targetTenantId')) STORED
);

CREATE INDEX docs_by_parent ON docs (parent, path);
CREATE INDEX docs_by_group ON docs (collection_id, path);
CREATE INDEX docs_by_rev ON docs (rev);
-- tenants and players by e-mail; tenants by creation and by name.
CREATE INDEX docs_email ON docs (parent, f_email, path);
CREATE INDEX docs_created_at ON docs (parent, f_created_at, path);
CREATE INDEX docs_brand_name ON docs (parent, f_brand_name, path);
-- users: by gym and role (and branch); by role (and gym).
CREATE INDEX docs_tenant_role_branch ON docs (parent, f_tenant_id, f_role, f_branch, path);
CREATE INDEX docs_role_tenant ON docs (parent, f_role, f_tenant_id, path);
-- players: by gym newest first, by coach newest first, by gym and coach, by gym and state, by goal (and gym).
CREATE INDEX docs_tenant_joined ON docs (parent, f_tenant_id, f_joined_at, path);
CREATE INDEX docs_coach_joined ON docs (parent, f_coach_id, f_joined_at, path);
CREATE INDEX docs_tenant_coach ON docs (parent, f_tenant_id, f_coach_id, path);
CREATE INDEX docs_tenant_active ON docs (parent, f_tenant_id, f_is_active, path);
CREATE INDEX docs_goal_tenant ON docs (parent, f_goal, f_tenant_id, path);
-- supplements: a player's plans by start and by last save.
CREATE INDEX docs_player_start ON docs (parent, f_player_id, f_start_date, path);
CREATE INDEX docs_player_updated ON docs (parent, f_player_id, f_updated_at, path);
-- ads: by priority then creation; active ones; those of one gym.
CREATE INDEX docs_priority_created ON docs (parent, f_priority, f_created_at, path);
CREATE INDEX docs_active ON docs (parent, f_is_active, path);
CREATE INDEX docs_target_tenant ON docs (parent, f_target_tenant_id, path);

CREATE TABLE doc_deletes (
  path text COLLATE "C" NOT NULL,
  parent text COLLATE "C" NOT NULL,
  rev bigint NOT NULL,
  deleted_at timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX doc_deletes_by_rev ON doc_deletes (rev);

GRANT SELECT, INSERT, UPDATE, DELETE ON docs TO "@db@_app";
GRANT SELECT, INSERT ON doc_deletes TO "@db@_app";
GRANT SELECT, UPDATE ON doc_clock TO "@db@_app";
GRANT USAGE ON SEQUENCE doc_rev_seq TO "@db@_app";
