#include "platform/engine/binary_messenger.h"

#include <QDebug>
#include <QMetaObject>
#include <exception>
#include <optional>

namespace platform::engine {

// A sent call's way back to its sender. It is answered once: with the other side's reply on the turn
// after it was given, or, when the messenger goes first, with that reply if one was given and null if
// not. Until then the messenger keeps it in its list of pending calls.
class PendingReply {
  public:
    PendingReply(Messenger* owner, std::uint64_t id, BinaryReply reply)
        : m_owner(owner), m_id(id), m_reply(std::move(reply)) {}

    bool answered() const { return m_answered; }
    bool replied() const { return m_replied; }

    // The other side's reply (null: it dropped the call), delivered by `answer()` on a later turn.
    void reply(const Bytes* bytes) {
        m_replied = true;
        if (bytes)
            m_answer = *bytes;
    }

    void answer() {
        if (m_answered)
            return;
        m_answered = true;
        m_owner->m_pending.erase(m_id);  // the owner is alive: it answers every pending call as it goes
        BinaryReply reply = std::move(m_reply);
        m_reply = nullptr;  // whatever the sender captured goes with the answer
        reply(m_answer ? &*m_answer : nullptr);
    }

  private:
    Messenger* m_owner;
    std::uint64_t m_id;
    BinaryReply m_reply;
    std::optional<Bytes> m_answer;
    bool m_replied = false;
    bool m_answered = false;
};

ReplyHandle::ReplyHandle(BinaryReply deliver) : m_deliver(std::move(deliver)) {}

ReplyHandle::~ReplyHandle() {
    if (!m_answered && m_deliver)
        m_deliver(nullptr);
}

void ReplyHandle::send(const Bytes& reply) {
    if (m_answered)
        return;
    m_answered = true;
    if (m_deliver)
        m_deliver(&reply);
}

void BinaryMessenger::send(const std::string& channel, Bytes message, BinaryReply reply) const {
    std::shared_ptr<PendingReply> pending = reply ? m_owner->track(std::move(reply)) : nullptr;
    if (m_owner->m_closing)
        return;  // nothing is delivered any more; the closing messenger answers the call null
    BinaryMessenger* peer = *m_peer;
    QMetaObject::invokeMethod(
        m_owner,
        [peer, channel, message = std::move(message), pending = std::move(pending)]() mutable {
            peer->deliver(channel, message, std::move(pending));
        },
        Qt::QueuedConnection);
}

void BinaryMessenger::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
    if (handler) {
        m_handlers[channel] = std::move(handler);
    } else {
        m_handlers.erase(channel);
    }
}

void BinaryMessenger::deliver(const std::string& channel, const Bytes& message,
                              std::shared_ptr<PendingReply> pending) {
    // The answer travels back on a later turn too; once the messenger is gone, it reaches nobody.
    QPointer<Messenger> owner = m_owner;
    BinaryReply queued;
    if (pending) {
        queued = [owner, pending](const Bytes* answer) {
            if (!owner || pending->replied())
                return;
            pending->reply(answer);
            if (!owner->m_closing)
                QMetaObject::invokeMethod(
                    owner.data(), [pending] { pending->answer(); }, Qt::QueuedConnection);
        };
    }
    auto handle = std::make_shared<ReplyHandle>(std::move(queued));
    auto found = m_handlers.find(channel);
    if (found == m_handlers.end())
        return;                                    // the handle answers null as it goes
    BinaryMessageHandler handler = found->second;  // a copy: the handler may replace itself
    handler(message, std::move(handle));
}

Messenger::Messenger()
    : m_host(new BinaryMessenger(this, &m_module)), m_module(new BinaryMessenger(this, &m_host)) {}

std::shared_ptr<PendingReply> Messenger::track(BinaryReply reply) {
    const std::uint64_t id = m_nextCall++;
    auto pending = std::make_shared<PendingReply>(this, id, std::move(reply));
    m_pending.emplace(id, pending);
    return pending;
}

Messenger::~Messenger() {
    // Whoever awaits a call resumes now, with the reply already given or null, while both sides are still
    // in place: a sender that calls again on resuming is answered in the same way, and nothing is
    // delivered any more.
    m_closing = true;
    while (!m_pending.empty()) {
        std::shared_ptr<PendingReply> next = m_pending.begin()->second;
        try {
            next->answer();
        } catch (const std::exception& error) {
            qWarning().noquote() << "messenger: a reply failed while closing:" << error.what();
        } catch (...) {
            qWarning().noquote() << "messenger: a reply failed while closing";
        }
    }
    delete m_host;
    delete m_module;
}

}  // namespace platform::engine
