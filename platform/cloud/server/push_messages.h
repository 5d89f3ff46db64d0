#pragma once
// The push messages the server queues: the three kinds the program sends, each from one kind of sender, each
// body its kind's template filled in. An advertisement campaign ("ad_notification") is the administrator's,
// a gym's message to its members ("admin_message") its owner's, a call for help ("help_request") a player's
// to his coach. A body is {"message": {"notification", "data", "android"}} with the keys its kind's template
// writes and no other, the template's fixed values, and texts of bounded length; the values the template
// takes from documents are theirs: the advertisement's id, title and target, the gym's name, the player's
// name (where the document holds none, the sender's text stands, as the screens then write a default).
// Whom the message may reach stays the database's rule (push_tokens_allowed).

#include <QByteArray>

#include "platform/cloud/server/connection_pool.h"

namespace platform::cloud::server {

// Checks `body` for `caller`, reading the documents it names on `connection` (a transaction acting for him).
// Throws PushError: "invalid-argument" for a body that is not its kind's template filled in or names a
// document it does not match, "permission-denied" for a kind the caller does not send.
void checkPushMessage(const Caller& caller, const QByteArray& body, PgConnection& connection);

}  // namespace platform::cloud::server
