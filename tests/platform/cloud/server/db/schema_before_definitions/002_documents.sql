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

-- The text of a string value, the number of a number (infinities included: the codec tags them), the truth of
-- a boolean; NULL for a value of any other type.
CREATE FUNCTION doc_text(v jsonb) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT CASE WHEN jsonb_typeof(v) = 'string' THEN v #>> '{}' END $$;

CREATE FUNCTION doc_float(v jsonb) RETURNS float8
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT CASE WHEN jsonb_typeof(v) = 'number' THEN v::float8
                    WHEN jsonb_typeof(v) <> 'object' THEN NULL
                    WHEN v = '{"__double__": "Infinity"}' THEN 'Infinity'::float8
                    WHEN v = '{"__double__": "-Infinity"}' THEN '-Infinity'::float8
                    WHEN v = '{"__double__": "-0"}' THEN 0::float8 END $$;

-- A number exactly, infinities included: orders numbers that share one float8 (ints beyond 2^53).
CREATE FUNCTION doc_number(v jsonb) RETURNS numeric
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT CASE WHEN jsonb_typeof(v) = 'number' THEN v::numeric
                    ELSE doc_float(v)::numeric END $$;

CREATE FUNCTION doc_bool(v jsonb) RETURNS boolean
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT CASE WHEN jsonb_typeof(v) = 'boolean' THEN v::boolean END $$;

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

-- Writers number their changes in commit order: the lock is held until the transaction ends.
CREATE FUNCTION doc_take_change_lock() RETURNS void
  LANGUAGE sql VOLATILE
  AS $$ SELECT pg_advisory_xact_lock(7321554013) $$;

-- Opens a commit: takes the lock and returns its time, after every earlier commit's, as microseconds since
-- the epoch.
CREATE FUNCTION doc_begin_commit() RETURNS bigint
  LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public
  AS $$
DECLARE
  at timestamptz;
BEGIN
  PERFORM doc_take_change_lock();
  UPDATE doc_clock SET last_commit = greatest(date_trunc('microseconds', clock_timestamp()),
                                              last_commit + interval '1 microsecond')
    RETURNING last_commit INTO at;
  RETURN (extract(epoch FROM at) * 1000000)::bigint;
END $$;

CREATE FUNCTION doc_number_change() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog, public
  AS $$
BEGIN
  PERFORM doc_take_change_lock();
  NEW.rev := nextval('doc_rev_seq');
  RETURN NEW;
END $$;

CREATE FUNCTION doc_record_delete() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog, public
  AS $$
DECLARE
  number bigint;
BEGIN
  PERFORM doc_take_change_lock();
  number := nextval('doc_rev_seq');
  INSERT INTO doc_deletes(path, parent, rev) VALUES (OLD.path, OLD.parent, number);
  PERFORM pg_notify('docs', json_build_object('c', OLD.parent, 'id', OLD.id, 'rev', number)::text);
  RETURN OLD;
END $$;

CREATE FUNCTION doc_announce_change() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog, public
  AS $$
BEGIN
  PERFORM pg_notify('docs', json_build_object('c', NEW.parent, 'id', NEW.id, 'rev', NEW.rev)::text);
  RETURN NULL;
END $$;

CREATE TRIGGER docs_number BEFORE INSERT OR UPDATE ON docs
  FOR EACH ROW EXECUTE FUNCTION doc_number_change();
CREATE TRIGGER docs_announce AFTER INSERT OR UPDATE ON docs
  FOR EACH ROW EXECUTE FUNCTION doc_announce_change();
CREATE TRIGGER docs_deleted AFTER DELETE ON docs
  FOR EACH ROW EXECUTE FUNCTION doc_record_delete();

GRANT SELECT, INSERT, UPDATE, DELETE ON docs TO "@db@_app";
GRANT SELECT, INSERT ON doc_deletes TO "@db@_app";
GRANT SELECT, UPDATE ON doc_clock TO "@db@_app";
GRANT USAGE ON SEQUENCE doc_rev_seq TO "@db@_app";
