#pragma once
// The push queue of an installation on the embedded backend: requests wait in a database of their own in the
// data folder, and a sender of this program's (the one place the installation's messaging credential is read)
// sends them on a thread of its own, oldest first, and records each outcome. What an earlier run left queued
// is sent when the queue opens. Copies of the program sharing the data folder share the queue: each request
// is taken by one sender only, and one whose sender died is sent again later (a message is rather sent twice
// than lost).

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/cloud/push/push_queue.h"

struct sqlite3;

namespace platform::cloud {

class EmbeddedPushQueue : public PushQueue {
  public:
    // Sends one request: the messaging service's status per token, in order; throws PushError when it
    // cannot send at all.
    using Sender = std::function<QList<int>(const SendOperation&)>;

    // The queue in the database file `databasePath` gives (asked once, on the sender's thread or by the
    // first call), made when missing; its requests are sent with `send`, on the queue's own thread.
    EmbeddedPushQueue(std::function<QString()> databasePath, Sender send);
    // Waits for the message being sent, if any; the rest stay queued for the next start.
    ~EmbeddedPushQueue() override;

    qint64 enqueue(const SendOperation& operation) override;
    PushOutcome awaitOutcome(qint64 id, std::chrono::milliseconds wait) override;
    void endWaits() override;

  private:
    sqlite3* database();  // with m_mutex held; throws PushError("unavailable")
    PushOutcome outcomeLocked(qint64 id);
    void sendQueued();
    bool sendOldest();

    std::function<QString()> m_databasePath;
    Sender m_send;
    std::mutex m_mutex;
    std::condition_variable m_changed;  // a request queued or completed, the waits ended, or stopping
    sqlite3* m_database = nullptr;
    QString m_openError;
    bool m_queued = true;  // something may wait for the sender (at first: an earlier run's requests)
    bool m_waitsEnded = false;
    bool m_stopping = false;
    std::thread m_sender;
};

}  // namespace platform::cloud
