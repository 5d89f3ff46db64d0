-- Push requests: the sender is the account the statement acts for, whichever role it took; a request keeps
-- each token once; and each kind of sender may queue so many messages a minute, so that one sender cannot
-- fill the relay's queue.

CREATE INDEX push_requests_by_sender ON push_requests (sender, created_at);
-- The relay serves the sender it served longest ago first.
CREATE INDEX push_requests_served ON push_requests (sender, sent_at) WHERE state <> 'queued';

GRANT SELECT ON push_requests TO "@db@_definer";
