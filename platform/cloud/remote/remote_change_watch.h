#pragma once
// The desktop's ear on the server: a ChangeWatch over the Live stream (torvel.proto). It wakes its owner at
// every announcement, and so once after every (re)connection, since the server's first announcement on a
// stream tells where the store stands: changes made while the stream was down went unheard, and the owner
// resyncs from its own change number. A stream that fails or ends is opened again with back-off, on the
// server the channel uses then: one that cannot be reached to open it moves the channel on to the next
// server of the network.
//
// Its owner may also follow the stream itself (LiveStream): whether it stands, that is, it is open and its
// server's first announcement was heard on it (so that nothing committed since can go unheard), and how many
// announcements it heard. While it stands, the owner needs to ask the server nothing to know whether
// anything changed.
//
// The stream runs on a thread of its own; destroying the watch cancels the call and waits for the thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/cloud/store/document_backend.h"

namespace grpc {
class Channel;
class ClientContext;
}  // namespace grpc

namespace platform::cloud {
class ServerChannel;
}

namespace platform::cloud::remote {

struct RemoteChangeWatchOptions {
    std::chrono::milliseconds firstRetry{200};
    std::chrono::milliseconds lastRetry{10000};
};

// What a watch's stream tells its owner besides waking it. `heard` grows before the owner is woken, and
// `standing` turns true after it, at the stream's first announcement; `standing` turns false as soon as the
// stream fails or ends (and when the watch goes).
struct LiveStream {
    std::atomic<bool> standing{false};
    std::atomic<std::uint64_t> heard{0};
};

class RemoteChangeWatch final : public ChangeWatch {
  public:
    // `sessionToken` gives the token of the signed-in session, read again at every (re)connection; `stream`,
    // when given, is kept up to date with the stream's state.
    RemoteChangeWatch(std::shared_ptr<ServerChannel> servers, std::function<std::string()> sessionToken,
                      std::function<void()> onChange, RemoteChangeWatchOptions options = {},
                      std::shared_ptr<LiveStream> stream = nullptr);
    RemoteChangeWatch(std::shared_ptr<grpc::Channel> channel, std::function<std::string()> sessionToken,
                      std::function<void()> onChange, RemoteChangeWatchOptions options = {},
                      std::shared_ptr<LiveStream> stream = nullptr);
    ~RemoteChangeWatch() override;
    RemoteChangeWatch(const RemoteChangeWatch&) = delete;
    RemoteChangeWatch& operator=(const RemoteChangeWatch&) = delete;

  private:
    void run();
    // Waits `duration` unless the watch is being destroyed; true when it is.
    bool waitOrStop(std::chrono::milliseconds duration);

    std::shared_ptr<ServerChannel> m_servers;
    std::function<std::string()> m_sessionToken;
    std::function<void()> m_onChange;
    const RemoteChangeWatchOptions m_options;
    const std::shared_ptr<LiveStream> m_stream;

    std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    grpc::ClientContext* m_call = nullptr;  // the stream in flight, to cancel
    std::thread m_thread;
};

}  // namespace platform::cloud::remote
