#include "platform/engine/binary_messenger.h"

#include <QMetaObject>
#include <optional>

namespace platform::engine {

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
    BinaryMessenger* peer = *m_peer;
    QMetaObject::invokeMethod(
        m_owner,
        [peer, channel, message = std::move(message), reply = std::move(reply)]() mutable {
            peer->deliver(channel, message, std::move(reply));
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

void BinaryMessenger::deliver(const std::string& channel, const Bytes& message, BinaryReply reply) {
    // The answer travels back on a later turn too, and only while the messenger lives.
    QPointer<Messenger> owner = m_owner;
    BinaryReply queued;
    if (reply) {
        queued = [owner, reply](const Bytes* answer) {
            if (!owner)
                return;
            std::optional<Bytes> copy;
            if (answer)
                copy = *answer;
            QMetaObject::invokeMethod(
                owner.data(), [reply, copy] { reply(copy ? &*copy : nullptr); }, Qt::QueuedConnection);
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

Messenger::~Messenger() {
    delete m_host;
    delete m_module;
}

}  // namespace platform::engine
