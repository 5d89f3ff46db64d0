#pragma once
// Holds the calls made on one plug-in channel, so that the awaits behind them stay pending while a test
// closes the screen that made them; then lets them go, answered by the real plug-in or failed as if
// nobody had answered. Nothing of the screens is replaced: only the peer across the channel waits.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/binary_messenger.h"

class HeldCalls {
  public:
    // From now on calls on `channel` wait. `reconnect` drops the plug-in that served the channel and
    // registers a new one (which takes the channel over again).
    HeldCalls(platform::engine::Messenger& messenger, std::string channel, std::function<void()> reconnect)
        : m_messenger(messenger), m_channel(std::move(channel)), m_reconnect(std::move(reconnect)) {
        m_messenger.hostSide().setMessageHandler(
            m_channel, [this](const platform::engine::Bytes& message,
                              std::shared_ptr<platform::engine::ReplyHandle> reply) {
                m_held.push_back({message, std::move(reply)});
            });
    }
    ~HeldCalls() {
        if (!m_released)
            fail();
    }
    HeldCalls(const HeldCalls&) = delete;
    HeldCalls& operator=(const HeldCalls&) = delete;

    int count() const { return static_cast<int>(m_held.size()); }

    // The real plug-in answers every held call, in order (and every later one).
    void answer() {
        m_released = true;
        auto held = std::move(m_held);
        m_held.clear();
        m_reconnect();
        for (auto& [message, reply] : held) {
            m_messenger.moduleSide().send(m_channel, message, [reply](const platform::engine::Bytes* bytes) {
                if (bytes != nullptr)
                    reply->send(*bytes);
            });
        }
    }

    // Every held call fails; later calls reach the real plug-in.
    void fail() {
        m_released = true;
        m_reconnect();
        m_held.clear();  // an unanswered reply answers "nobody answered" as it goes
    }

  private:
    platform::engine::Messenger& m_messenger;
    std::string m_channel;
    std::function<void()> m_reconnect;
    std::vector<std::pair<platform::engine::Bytes, std::shared_ptr<platform::engine::ReplyHandle>>> m_held;
    bool m_released = false;
};
