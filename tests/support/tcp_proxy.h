/*
 * Listens on a free loopback port and relays each accepted connection to a new connection to the
 * upstream port. One thread owns every socket pair, and the test thread reaches it only through
 * atomics and an eventfd. cut sets m_cut, wakes the poll and spins until that thread has closed
 * every pair; restore clears the flag. While cut, each new connection is accepted, counted and
 * closed at once. The destructor joins the thread before closing the sockets that remain.
 */
#pragma once
// A TCP relay on 127.0.0.1 between a client and a server, which a test cuts (every open connection closed,
// new ones closed as soon as they arrive) and restores, so that the client loses its server without the
// server itself stopping. Bytes pass unread: it works under TLS.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class TcpProxy {
  public:
    explicit TcpProxy(int upstreamPort) : m_upstreamPort(upstreamPort) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back
        // into address.
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 64) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(m_listen);
            throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
        }
        m_port = ntohs(address.sin_port);
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }
    ~TcpProxy() {
        m_stopping = true;
        wake();
        m_thread.join();
        for (auto [client, server] : m_pairs) {
            ::close(client);
            ::close(server);
        }
        ::close(m_listen);
        ::close(m_wake);
    }
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int port() const { return m_port; }
    // Closes every relayed connection and every later one until restore(); returns once they are closed.
    void cut() {
        m_cut = true;
        m_cutDone = false;
        // The eventfd write pulls the thread out of poll, so it reaches its m_cut check without
        // waiting out the 200 ms timeout.
        wake();
        while (!m_cutDone)
            std::this_thread::yield();
    }
    void restore() { m_cut = false; }
    // How many connections were turned away while cut, since the proxy started.
    int turnedAway() const { return m_turnedAway; }

  private:
    void wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
    }

    int connectUpstream() const {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(m_upstreamPort));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Reads at most 16384 bytes and sends all of them before returning. End of stream, a read
    // error or a failed send returns false, and the caller then closes both sockets. MSG_NOSIGNAL
    // turns a send to a closed peer into an error instead of SIGPIPE.
    static bool pass(int from, int to) {
        char buffer[16384];
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        for (ssize_t sent = 0; sent < got;) {
            ssize_t wrote = ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            sent += wrote;
        }
        return true;
    }

    void closeAll() {
        // shutdown before close ends the client's connection outright, so the client sees it drop.
        for (auto [client, server] : m_pairs) {
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
            ::close(server);
        }
        m_pairs.clear();
    }

    void run() {
        while (!m_stopping) {
            // While cut, every pass closes whatever pairs exist and then reports the cut as done.
            if (m_cut) {
                closeAll();
                m_cutDone = true;
            }
            // Index 0 is the wake eventfd and index 1 the listener; after them come each pair's
            // client and server, at 2 + 2i and 3 + 2i.
            std::vector<pollfd> fds{{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
            for (auto [client, server] : m_pairs) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 200) <= 0)
                continue;
            // A wake-up is drained and the loop starts over, so the m_stopping and m_cut checks
            // come first. Other ready sockets are picked up on the next pass.
            if (fds[0].revents) {
                std::uint64_t count;
                [[maybe_unused]] auto got = ::read(m_wake, &count, sizeof count);
                continue;
            }
            std::vector<std::pair<int, int>> kept;
            for (std::size_t i = 0; i < m_pairs.size(); ++i) {
                auto [client, server] = m_pairs[i];
                bool alive = true;
                if (fds[2 + 2 * i].revents)
                    alive = pass(client, server);
                if (alive && fds[3 + 2 * i].revents)
                    alive = pass(server, client);
                if (alive) {
                    kept.emplace_back(client, server);
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
            // The pairs are replaced only after the walk, so the fds indexes stay in step with
            // m_pairs while it is walked.
            m_pairs = std::move(kept);
            if (fds[1].revents) {
                int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    // m_cut is read once, so a connection is counted and refused under the same
                    // value.
                    const bool cut = m_cut;
                    int server = cut ? -1 : connectUpstream();
                    if (cut)
                        ++m_turnedAway;
                    // A failed upstream connection closes the client too, without counting it as
                    // turned away.
                    if (server < 0)
                        ::close(client);
                    else
                        m_pairs.emplace_back(client, server);
                }
            }
        }
    }

    int m_upstreamPort;
    int m_listen = -1;
    int m_port = 0;
    int m_wake = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_cutDone{false};
    std::atomic<int> m_turnedAway{0};
    std::vector<std::pair<int, int>> m_pairs;  // the proxy thread's own
    std::thread m_thread;
};

}  // namespace testsupport
