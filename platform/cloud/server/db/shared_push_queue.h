#pragma once
// The senders' side of the push queue on the gym network's server: a send operation becomes a row that the
// relay (`korvane-cloud relay`, the only holder of the messaging credential) sends and then completes with
// the status the messaging service answered for each device token. A sender sees his own requests only. Calls
// block on the server: run them off the UI thread.

#include <QString>

#include "platform/cloud/push/push_queue.h"
#include "platform/cloud/server/db/pg_connection.h"

namespace platform::cloud {

class SharedPushQueue {
  public:
    // Queues the operation under the connected user's name and returns its id. The body must be a JSON
    // object holding a "message" object; it is kept as written, keys in their order. Throws
    // PushError("invalid-argument") for another body, PgError when the server refuses.
    static qint64 enqueue(PgConnection& connection, const SendOperation& operation);
    // Where request `id` stands; PushError("not-found") when it is not one of this user's.
    static PushOutcome outcomes(PgConnection& connection, qint64 id);
};

}  // namespace platform::cloud
