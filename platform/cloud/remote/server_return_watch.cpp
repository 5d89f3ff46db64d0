/*
 * The constructor starts a thread that runs run(). That loop samples the in-use channel's state
 * every `look` and calls m_catchUp while a catch-up is owed. The destructor sets m_stopped under
 * the mutex and notifies, so waitOrStop() returns true at once; it then joins, waiting out a
 * catch-up in progress.
 */
#include "platform/cloud/remote/server_return_watch.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <optional>

#include "platform/cloud/remote/server_channel.h"

namespace platform::cloud::remote {

ServerReturnWatch::ServerReturnWatch(std::shared_ptr<ServerChannel> servers, std::function<bool()> catchUp,
                                     ServerReturnWatchOptions options)
    : m_servers(std::move(servers)), m_catchUp(std::move(catchUp)), m_options(options) {
    m_thread = std::thread([this] { run(); });
}

ServerReturnWatch::~ServerReturnWatch() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_thread.join();
}

bool ServerReturnWatch::waitOrStop(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    // The predicate makes this true only when m_stopped is set; a timeout returns false and the
    // loop goes on.
    return m_stopping.wait_for(lock, duration, [this] { return m_stopped; });
}

void ServerReturnWatch::run() {
    using Clock = std::chrono::steady_clock;
    bool owed = true;  // the first connection counts as a return
    bool wasConnected = false;
    auto retry = m_options.firstRetry;
    std::optional<Clock::time_point> nextTry;
    do {
        // Asking for the state of an idle channel with something owed makes it connect.
        const bool connected = m_servers->channel()->GetState(owed) == GRPC_CHANNEL_READY;
        // Losing READY makes a new catch-up owed.
        if (wasConnected && !connected)
            owed = true;
        const auto now = Clock::now();
        if (owed) {
            // A fresh connection moves the try to now; otherwise a pending try keeps its time, or
            // a new one is set `retry` ahead.
            if (connected && !wasConnected)
                nextTry = now;
            else if (!nextTry)
                nextTry = now + retry;
            if (now >= *nextTry) {
                if (m_catchUp()) {
                    owed = false;
                    nextTry.reset();
                    retry = m_options.firstRetry;
                } else {
                    // Each failure in a row doubles the pause up to lastRetry: with the defaults
                    // it goes 2 s, 4 s, 8 s and on to 60 s, and a success resets it to firstRetry.
                    retry = std::min(retry * 2, m_options.lastRetry);
                    nextTry = Clock::now() + retry;
                }
            }
        }
        wasConnected = connected;
    } while (!waitOrStop(m_options.look));
}

}  // namespace platform::cloud::remote
