#pragma once
// Channels between the module and the native plug-ins. A Messenger has two sides; what one side sends
// reaches the handler the other side set for that channel name. Messages and replies are delivered on
// the UI thread on a later turn of the event loop, never inside the call that sent them. A reply comes
// exactly once: when a handler drops its reply without answering, no handler exists, or the messenger
// goes away before the answer arrived, the sender gets a null reply. So whoever awaits a call always
// resumes, even when the plug-ins and the engine are torn down under it.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/encodable_value.h"

namespace platform::engine {

// Called with the answer, or with null when nobody answered.
using BinaryReply = std::function<void(const Bytes* reply)>;

// The handler's way to answer; safe to call once, from any place on the UI thread.
class ReplyHandle {
  public:
    explicit ReplyHandle(BinaryReply deliver);
    ~ReplyHandle();
    ReplyHandle(const ReplyHandle&) = delete;
    ReplyHandle& operator=(const ReplyHandle&) = delete;

    void send(const Bytes& reply);
    bool answered() const { return m_answered; }

  private:
    BinaryReply m_deliver;
    bool m_answered = false;
};

using BinaryMessageHandler = std::function<void(const Bytes& message, std::shared_ptr<ReplyHandle> reply)>;

class Messenger;
class PendingReply;

class BinaryMessenger {
  public:
    // Sends to the other side's handler for `channel`; `reply` (may be empty) gets its answer.
    void send(const std::string& channel, Bytes message, BinaryReply reply = nullptr) const;

    // Sets (or with an empty handler removes) this side's handler for `channel`.
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler);

    bool hasHandler(const std::string& channel) const { return m_handlers.count(channel) != 0; }

  private:
    friend class Messenger;
    BinaryMessenger(Messenger* owner, BinaryMessenger** peer) : m_owner(owner), m_peer(peer) {}

    void deliver(const std::string& channel, const Bytes& message, std::shared_ptr<PendingReply> reply);

    Messenger* m_owner;
    BinaryMessenger** m_peer;
    std::map<std::string, BinaryMessageHandler> m_handlers;
};

class Messenger : public QObject {
  public:
    Messenger();
    // Every call still waiting for its answer is answered null first, in the order the calls were sent
    // (calls made by those who resume are answered too), while both sides are still usable.
    ~Messenger() override;

    BinaryMessenger& hostSide() { return *m_host; }
    BinaryMessenger& moduleSide() { return *m_module; }

    // Calls sent and not answered yet.
    std::size_t pendingCalls() const { return m_pending.size(); }

  private:
    friend class BinaryMessenger;
    friend class PendingReply;
    std::shared_ptr<PendingReply> track(BinaryReply reply);

    BinaryMessenger* m_host;
    BinaryMessenger* m_module;
    std::map<std::uint64_t, std::shared_ptr<PendingReply>> m_pending;
    std::uint64_t m_nextCall = 0;
    bool m_closing = false;
};

}  // namespace platform::engine
