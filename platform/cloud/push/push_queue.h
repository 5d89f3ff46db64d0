#pragma once
// Where the program's push messages wait for their sender. A send operation is queued and then sent by
// whoever holds the messaging credential: the relay beside the gym network's server, or, on the embedded
// backend, this installation's own sender. The outcome of each request is recorded, so that the screens count
// deliveries from it. Calls block (on the server, on the local database): run them off the UI thread.

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>

#include "platform/cloud/push/push_relay.h"

namespace platform::cloud {

struct PushOutcome {
    enum class State { Queued, Sent, Failed };
    State state = State::Queued;
    // Sent: the messaging service's HTTP status for each token, in the order of the tokens (0 when it could
    // not be reached); a message counts as delivered on 200.
    QList<int> statuses;
    // Failed: why the sender could not send at all, as "code: message" (no access token, a body the
    // service cannot take).
    QString error;
    QDateTime sentAt;  // when the sender finished; invalid while queued

    int delivered() const { return static_cast<int>(statuses.count(200)); }
};

class PushQueue {
  public:
    virtual ~PushQueue() = default;

    // Queues the operation and returns its id. Throws PushError("invalid-argument") for a body that can
    // never be sent, or the backend's error when the queue cannot be reached.
    virtual qint64 enqueue(const SendOperation& operation) = 0;
    // Where request `id` stands once it has left the queue, or still queued when `wait` passed first (or
    // the waits were ended). Throws as enqueue does, and PushError("not-found") for an unknown id.
    virtual PushOutcome awaitOutcome(qint64 id, std::chrono::milliseconds wait) = 0;
    // Ends every wait at once, now and later (the program is closing); the requests stay queued.
    virtual void endWaits() = 0;
};

}  // namespace platform::cloud
