#pragma once
// Live announcements (service Live in torvel.proto): each desktop holds one stream, Listen, on which the
// server writes the change numbers its user may hear, coalesced so that a slow reader gets the latest number
// rather than a backlog. The streams are gRPC callback reactors fed by the server's one LISTEN connection
// (ChangeFanout), so that thousands of them need no thread each.
//
// Opening a stream checks its session, holds it to the account's limit of streams and reads its channels in
// one short transaction acting for its user, on a few threads of the service's own: the gRPC threads that
// receive the calls must not wait for the database. An account its gym froze or suspended opens no stream,
// and the streams it held end within `standingCheckEvery` (account_standing.h). A stream ends with the
// session it was opened with (stream_sessions.h), as soon as the database tells of its end.

#include <atomic>
#include <memory>

#include "platform/cloud/server/change_fanout.h"

namespace grpc {
class Service;
}

namespace platform::cloud::server {

class Sessions;

class LiveService {
  public:
    LiveService(ConnectionPool& pool, Sessions& sessions, ChangeFanoutOptions options = {});
    // Stops (see stop()). The gRPC server holding the service must have shut down first.
    ~LiveService();
    LiveService(const LiveService&) = delete;
    LiveService& operator=(const LiveService&) = delete;

    // What to register with the gRPC server's builder.
    grpc::Service* service();
    // Ends every stream with "unavailable" and refuses new ones: call it before shutting the gRPC server
    // down, which waits for the calls in flight, and a stream never ends by itself.
    void stop();

    ChangeFanout& fanout();

  private:
    class Service;
    std::unique_ptr<ChangeFanout> m_fanout;
    std::unique_ptr<Service> m_service;
    std::atomic<Service*> m_told{nullptr};  // the service, once made, told of accounts the database names
};

}  // namespace platform::cloud::server
