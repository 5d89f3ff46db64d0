#pragma once
// The network's server (`korvane-cloud serve`): gRPC over TLS 1.2 or newer, the desktops' only door to the
// database. It owns the pool of database connections (as the server's role), the sessions, and one service
// per area of the protocol. Stopping it lets the calls in flight finish for a grace period and fails the
// rest, and every new call, "unavailable".
//
// gRPC's headers stay out of this one: only the server's own files include them.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/settings/installation_settings.h"

namespace platform::cloud::server {

class ChangeFanout;
class SessionStore;
class UserCallLimit;

struct TorvelServerOptions {
    std::string listenAddress = "0.0.0.0:7443";  // host:port; port 0 picks a free one
    std::string certificateFile;                 // PEM: the server's certificate (and its chain)
    std::string keyFile;                         // PEM: its private key
    PgParameters database;  // the server's role on the project's database, password included
    ConnectionPoolOptions pool;
    std::size_t callsPerUser = 8;        // calls of one account in flight at once
    double callsPerSecondPerUser = 200;  // calls one account may start, on average...
    double callBurstPerUser = 2000;      // ...and at most at once after a quiet while
    std::size_t streamsPerUser = 8;      // live streams of one account open at once
    // How often the live streams' accounts are asked where they stand with their gym (account_standing.h).
    std::chrono::milliseconds standingCheckEvery = std::chrono::seconds(10);
    std::size_t maxDocumentBytes = rpc::kMaxDocumentBytes;  // one document, as the database keeps it
    long long maxFileBytes = 200LL * 1024 * 1024;
    // The bytes of files each gym may store in all, and the files of no gym as many again; the database holds
    // them to it (025_files_held_to_a_total_per_gym.sql), and takes it from the server when it starts.
    long long maxStoredBytesPerGym = 5LL * 1024 * 1024 * 1024;
    std::size_t uploadsPerUser = 2;
    std::size_t uploadsInFlight = 16;  // the staging folder holds at most that many files of maxFileBytes
    std::chrono::milliseconds uploadIdleTimeout = std::chrono::seconds(60);  // between two chunks
    // The folder in which the server makes its own staging folder for uploads, readable by the server's
    // user alone and removed when the server ends; empty: the system's temporary folder.
    std::string uploadsFolder;
    std::chrono::milliseconds sessionCacheFor = std::chrono::seconds(5);
    std::size_t maxMessageBytes = rpc::kMaxMessageBytes;
    // A connection must finish its TLS handshake and open HTTP/2 within `handshakeTimeout` of being accepted,
    // and is closed once it has carried no call for `idleConnectionTimeout` (a desktop's open live stream is
    // a call: a signed-in desktop is never cut; one that is not reconnects at its next call). Without them a
    // connection that never signs anyone in would hold a descriptor for good.
    std::chrono::milliseconds handshakeTimeout = std::chrono::seconds(20);
    std::chrono::milliseconds idleConnectionTimeout = std::chrono::minutes(5);
    InstallationSettings configuration;  // the network's own settings (NetworkService)
};

class TorvelServer {
  public:
    explicit TorvelServer(TorvelServerOptions options);
    ~TorvelServer();
    TorvelServer(const TorvelServer&) = delete;
    TorvelServer& operator=(const TorvelServer&) = delete;

    // Checks the database can be reached as the server's role, then listens. Throws BackendError:
    // "invalid-argument" (certificate or key unreadable, the address cannot be listened on), or what the
    // database answered.
    void start();
    // The port it listens on (the one picked, when the options asked for port 0).
    int port() const;
    // Blocks until stop() has finished.
    void wait();
    // Calls in flight get `grace` to finish; the rest, and every new call, fail "unavailable".
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(10));

    ConnectionPool& pool();
    SessionStore& sessions();
    UserCallLimit& callLimit();
    ChangeFanout& liveFanout();
    // The private folder the uploads are staged in.
    std::string stagingFolder() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::cloud::server
