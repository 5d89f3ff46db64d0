-- Push messages waiting for the relay (`korvane-cloud relay`), the only program that holds the messaging
-- service's credential. A sender adds a request with the recipients' device tokens and the message body; the
-- relay sends one message per token and records the status the service answered for each, in the order of
-- the tokens (0 when the service could not be reached), or why the whole request failed.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '@db@_relay') THEN
    -- The operator gives a login role of his own membership in it to run the relay.
    CREATE ROLE "@db@_relay" NOLOGIN;
  END IF;
END $$;
GRANT CONNECT ON DATABASE "@db@" TO "@db@_relay";
GRANT USAGE ON SCHEMA public TO "@db@_relay";

CREATE TABLE push_requests (
  id bigserial PRIMARY KEY,
  sender name NOT NULL DEFAULT current_user,
  created_at timestamptz NOT NULL DEFAULT now(),
  tokens text[] NOT NULL CHECK (array_position(tokens, NULL) IS NULL AND cardinality(tokens) <= 10000),
  -- json, not jsonb: the text is kept as the sender wrote it, keys in his order.
  body json NOT NULL CHECK (json_typeof(body) = 'object'),
  state text NOT NULL DEFAULT 'queued' CHECK (state IN ('queued', 'sent', 'failed')),
  outcomes integer[] CHECK (outcomes IS NULL OR cardinality(outcomes) = cardinality(tokens)),
  error text,
  sent_at timestamptz,
  CHECK ((state = 'queued') = (sent_at IS NULL)),
  CHECK (state <> 'sent' OR outcomes IS NOT NULL)
);
-- The relay takes the oldest queued requests first.
CREATE INDEX push_requests_queued ON push_requests (id) WHERE state = 'queued';

-- A sender adds requests under his own name and reads his own; the relay reads all and records outcomes.
ALTER TABLE push_requests ENABLE ROW LEVEL SECURITY;

REVOKE ALL ON push_requests, push_requests_id_seq FROM PUBLIC;
GRANT SELECT, INSERT (tokens, body) ON push_requests TO "@db@_app";
GRANT USAGE ON SEQUENCE push_requests_id_seq TO "@db@_app";
GRANT SELECT, UPDATE (state, outcomes, error, sent_at) ON push_requests TO "@db@_relay";
