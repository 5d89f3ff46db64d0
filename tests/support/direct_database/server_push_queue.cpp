#include "tests/support/direct_database/server_push_queue.h"

#include <utility>

namespace platform::cloud {

ServerPushQueue::ServerPushQueue(Connect connect, std::chrono::milliseconds lookEvery)
    : m_connect(std::move(connect)), m_polling(lookEvery) {}

ServerPushQueue::~ServerPushQueue() = default;

// Runs `call` on the connection, made first when there is none; a connection the server was lost on is
// dropped, so that the next call connects again.
template <typename Call>
auto ServerPushQueue::onConnection(Call call) {
    std::lock_guard lock(m_connectionMutex);
    if (!m_connection)
        m_connection = m_connect();
    try {
        return call(*m_connection);
    } catch (const PgError& error) {
        if (error.code() == "unavailable")
            m_connection.reset();
        throw;
    }
}

qint64 ServerPushQueue::enqueue(const SendOperation& operation) {
    return onConnection(
        [&](PgConnection& connection) { return SharedPushQueue::enqueue(connection, operation); });
}

PushOutcome ServerPushQueue::awaitOutcome(qint64 id, std::chrono::milliseconds wait) {
    // The relay announces nothing when it is done: the request is looked at again until it has left the
    // queue.
    return m_polling.await(
        [&] {
            return onConnection(
                [&](PgConnection& connection) { return SharedPushQueue::outcomes(connection, id); });
        },
        wait);
}

void ServerPushQueue::endWaits() {
    m_polling.endWaits();
}

}  // namespace platform::cloud
