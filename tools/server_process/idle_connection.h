#pragma once
// A connection to the network's server that asks for nothing, as a client that went quiet or a peer that
// only holds descriptors would: a TCP connection to 127.0.0.1, left before its TLS handshake or right after
// it (the server's certificate checked against the authority given for "localhost", "h2" offered as a desktop
// offers it), never sending a byte of HTTP/2. It only tells whether the server closed it. For the tests and
// benchmarks of what the server does with such connections.

#include <string>

namespace torvel::serverprocess {

class IdleConnection {
  public:
    enum class Stage { Tcp, Tls };

    // Connects to 127.0.0.1:`port`; with Stage::Tls, also completes the TLS handshake, checking the server's
    // certificate against `caFile` (PEM). Throws std::runtime_error when either fails.
    IdleConnection(int port, Stage stage, const std::string& caFile = {});
    ~IdleConnection();
    IdleConnection(IdleConnection&& other) noexcept;
    IdleConnection& operator=(IdleConnection&& other) noexcept;
    IdleConnection(const IdleConnection&) = delete;
    IdleConnection& operator=(const IdleConnection&) = delete;

    // Whether the server closed it (or reset it); never waits.
    bool closedByServer() const;

  private:
    int m_fd = -1;
};

}  // namespace torvel::serverprocess
