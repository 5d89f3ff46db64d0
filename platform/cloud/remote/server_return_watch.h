#pragma once
// Catches a desktop up with its network's server whenever the server is reached after it was not: at the
// first connection (a program that started from its offline cache while the server was away) and after every
// lost connection. What catching up means is its owner's (`catchUp`): reading the network's settings again,
// ending the sessions signed out while the server was away. It answers whether it got through; one that did
// not is tried again after a pause that grows with each failure in a row, and at once when a connection comes
// up. Without a connection it is still tried after such pauses, which lets the channel move on to another
// server of the network.
//
// The watch looks at the connection of the server in use a few times a second, on a thread of its own
// (gRPC's wait for a change of state cannot be broken off, and the watch goes at once with its owner).
// Destroying it waits for a catch-up under way.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::cloud {
class ServerChannel;
}

namespace platform::cloud::remote {

struct ServerReturnWatchOptions {
    std::chrono::milliseconds look{250};
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds lastRetry{60000};
};

class ServerReturnWatch {
  public:
    ServerReturnWatch(std::shared_ptr<ServerChannel> servers, std::function<bool()> catchUp,
                      ServerReturnWatchOptions options = {});
    ~ServerReturnWatch();
    ServerReturnWatch(const ServerReturnWatch&) = delete;
    ServerReturnWatch& operator=(const ServerReturnWatch&) = delete;

  private:
    void run();
    // Waits `duration` unless the watch is being destroyed; true when it is.
    bool waitOrStop(std::chrono::milliseconds duration);

    std::shared_ptr<ServerChannel> m_servers;
    std::function<bool()> m_catchUp;
    const ServerReturnWatchOptions m_options;

    std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::thread m_thread;
};

}  // namespace platform::cloud::remote
