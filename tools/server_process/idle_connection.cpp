#include "tools/server_process/idle_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace torvel::serverprocess {

namespace {

using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// One client context per authority, made once: handshakes on many threads share it.
SSL_CTX* clientContext(const std::string& caFile) {
    static std::mutex mutex;
    static std::map<std::string, Context> contexts;
    std::lock_guard lock(mutex);
    if (auto known = contexts.find(caFile); known != contexts.end())
        return known->second.get();
    Context context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    static const unsigned char kHttp2[] = {2, 'h', '2'};
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) != 1 ||
        SSL_CTX_set_alpn_protos(context.get(), kHttp2, sizeof kHttp2) != 0)
        throw std::runtime_error("no TLS client context for the authority " + caFile);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    return contexts.emplace(caFile, std::move(context)).first->second.get();
}

// Completes the TLS handshake on `fd` and forgets the session without a word to the server: the
// connection stays open, with nothing more to say.
void handshake(int fd, const std::string& caFile) {
    std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(clientContext(caFile)), &SSL_free);
    if (!tls || SSL_set_fd(tls.get(), fd) != 1 || SSL_set1_host(tls.get(), "localhost") != 1)
        throw std::runtime_error("no TLS session");
    if (SSL_connect(tls.get()) != 1)
        throw std::runtime_error("the TLS handshake with the server failed");
}

}  // namespace

IdleConnection::IdleConnection(int port, Stage stage, const std::string& caFile) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throw std::runtime_error(std::string("no socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    try {
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error(std::string("cannot connect to the server: ") + std::strerror(errno));
        if (stage == Stage::Tls)
            handshake(m_fd, caFile);
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

IdleConnection::~IdleConnection() {
    if (m_fd >= 0)
        ::close(m_fd);
}

IdleConnection::IdleConnection(IdleConnection&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

IdleConnection& IdleConnection::operator=(IdleConnection&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool IdleConnection::closedByServer() const {
    // What the server sent after the handshake (session tickets, a GOAWAY) may wait unread: only the end of
    // its side of the stream counts.
    pollfd entry{m_fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace torvel::serverprocess
