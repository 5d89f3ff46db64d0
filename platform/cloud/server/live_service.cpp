#include "platform/cloud/server/live_service.h"

#include <grpcpp/grpcpp.h>

#include <mutex>

#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/sessions.h"

namespace platform::cloud::server {

namespace proto = ::torvel::rpc;

namespace {

// A stream as the fan-out sees it. It outlives its reactor (the fan-out may hold it a moment longer), and
// after the reactor is done it does nothing. The lock is recursive because gRPC may finish a write on the
// thread that started it, which then starts the next.
class StreamSink final : public AnnouncementSink {
  public:
    StreamSink(grpc::ServerWriteReactor<proto::Announcement>* reactor, grpc::CallbackServerContext* context)
        : m_reactor(reactor), m_context(context) {}

    void write(std::int64_t sequence) override {
        std::lock_guard lock(m_mutex);
        if (!m_reactor || m_finished)
            return;
        m_message.set_sequence(sequence);
        m_writing = true;
        m_reactor->StartWrite(&m_message);
    }
    void writeDone() {
        std::lock_guard lock(m_mutex);
        m_writing = false;
    }
    // The server stops. A stream whose write waits for a reader that does not read would hold its status
    // back as well, and the server's shutdown with it: that one is cut.
    void end(const std::string& code, const std::string& message) override {
        std::lock_guard lock(m_mutex);
        const bool stuck = m_writing;
        finish(rpc::toStatus(code, message));
        if (stuck && m_reactor)
            m_context->TryCancel();
    }
    void finish(const grpc::Status& status) {
        std::lock_guard lock(m_mutex);
        if (!m_reactor || m_finished)
            return;
        m_finished = true;
        m_reactor->Finish(status);
    }
    void detach() {
        std::lock_guard lock(m_mutex);
        m_reactor = nullptr;
    }

  private:
    std::recursive_mutex m_mutex;
    grpc::ServerWriteReactor<proto::Announcement>* m_reactor;
    grpc::CallbackServerContext* m_context;
    bool m_writing = false;
    bool m_finished = false;
    proto::Announcement m_message;  // the one write in flight
};

class ListenReactor final : public grpc::ServerWriteReactor<proto::Announcement> {
  public:
    ListenReactor(ChangeFanout& fanout, grpc::CallbackServerContext* context)
        : m_fanout(fanout), m_sink(std::make_shared<StreamSink>(this, context)) {}

    void begin(const Caller& caller) {
        try {
            m_fanout.open(caller, m_sink);
            m_open = true;
        } catch (const BackendError& error) {
            m_sink->finish(rpc::toStatus(error.code(), error.message()));
        } catch (const std::exception& error) {
            m_sink->finish(rpc::toStatus("server-error", error.what()));
        }
    }
    void refuse(const grpc::Status& status) { m_sink->finish(status); }

    void OnWriteDone(bool ok) override {
        m_sink->writeDone();
        if (ok)
            m_fanout.written(m_sink.get());
        else
            m_sink->finish(grpc::Status::CANCELLED);
    }
    void OnCancel() override { m_sink->finish(grpc::Status::CANCELLED); }
    void OnDone() override {
        m_sink->detach();
        if (m_open)
            m_fanout.close(m_sink.get());
        delete this;
    }

  private:
    ChangeFanout& m_fanout;
    std::shared_ptr<StreamSink> m_sink;
    bool m_open = false;
};

}  // namespace

class LiveService::Service final : public proto::Live::CallbackService {
  public:
    Service(ChangeFanout& fanout, Sessions& sessions) : m_fanout(fanout), m_sessions(sessions) {}

    grpc::ServerWriteReactor<proto::Announcement>* Listen(grpc::CallbackServerContext* context,
                                                          const proto::ListenRequest* /*request*/) override {
        auto* reactor = new ListenReactor(m_fanout, context);
        Caller caller;
        const grpc::Status status = m_sessions.authenticate(*context, caller);
        if (status.ok())
            reactor->begin(caller);
        else
            reactor->refuse(status);
        return reactor;
    }

  private:
    ChangeFanout& m_fanout;
    Sessions& m_sessions;
};

LiveService::LiveService(ConnectionPool& pool, Sessions& sessions, ChangeFanoutOptions options)
    : m_fanout(std::make_unique<ChangeFanout>(pool, options)),
      m_service(std::make_unique<Service>(*m_fanout, sessions)) {}

LiveService::~LiveService() {
    stop();
}

grpc::Service* LiveService::service() {
    return m_service.get();
}

void LiveService::stop() {
    m_fanout->stop();
}

ChangeFanout& LiveService::fanout() {
    return *m_fanout;
}

}  // namespace platform::cloud::server
