#pragma once
// The senders' side of the push queue on the gym network's server: a send operation becomes a row that the
// relay (`korvane-cloud relay`, the only holder of the messaging credential) sends and then completes with
// the status the messaging service answered for each device token. A sender sees his own requests only. Calls
// block on the server: run them off the UI thread.

#include <QDateTime>
#include <QList>
#include <QString>

#include "platform/cloud/push/push_relay.h"
#include "platform/cloud/shared/pg_connection.h"

namespace platform::cloud {

struct PushOutcome {
    enum class State { Queued, Sent, Failed };
    State state = State::Queued;
    // Sent: the messaging service's HTTP status for each token, in the order of the tokens (0 when it could
    // not be reached); a message counts as delivered on 200.
    QList<int> statuses;
    // Failed: why the relay could not send at all (no access token, a body the service cannot take).
    QString error;
    QDateTime sentAt;  // when the relay finished; invalid while queued

    int delivered() const { return static_cast<int>(statuses.count(200)); }
};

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
