#include "platform/cloud/server/live_service.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/account_standing.h"
#include "platform/cloud/server/sessions.h"
#include "platform/cloud/server/stream_sessions.h"

namespace platform::cloud::server {

namespace proto = ::torvel::rpc;

namespace {

// A stream as the fan-out sees it. It outlives its reactor (the fan-out may hold it a moment longer, and
// whoever finishes the call holds it, since gRPC may end the call at once), and after the reactor is done
// it does nothing. The lock is recursive because gRPC may finish a write on the thread that started it,
// which then starts the next.
//
// The call is not finished while its stream opens: an end asked meanwhile (its session ended, its reader
// gone, the fan-out ending it) is kept and carried out once the opening is over (opened()). gRPC ends a call
// only after it was finished, so the reactor, and the call's context, stand for the whole opening.
class StreamSink final : public AnnouncementSink {
  public:
    StreamSink(grpc::ServerWriteReactor<proto::Announcement>* reactor, grpc::CallbackServerContext* context)
        : m_reactor(reactor), m_context(context) {}

    void write(std::int64_t sequence) override {
        std::lock_guard lock(m_mutex);
        if (!m_reactor || m_finished || m_ending)
            return;
        m_message.set_sequence(sequence);
        m_writing = true;
        m_reactor->StartWrite(&m_message);
    }
    void writeDone() {
        std::lock_guard lock(m_mutex);
        m_writing = false;
    }
    // Its session ended, or its account no longer stands: the status follows the write in flight, so that
    // its reader is told why.
    void end(const std::string& code, const std::string& message) override {
        finish(rpc::toStatus(code, message));
    }
    // The server stops. A stream whose write waits for a reader that does not read would hold its status
    // back, and the server's shutdown with it: that one is cut.
    void cut(const std::string& code, const std::string& message) override {
        std::lock_guard lock(m_mutex);
        const bool stuck = m_writing;
        finish(rpc::toStatus(code, message));
        if (stuck && m_reactor)
            m_context->TryCancel();
    }
    // Finishes the call with `status`, or, while the stream opens, once it opened; the first status asked
    // for is the one it ends with.
    void finish(const grpc::Status& status) {
        std::lock_guard lock(m_mutex);
        if (!m_reactor || m_finished || m_ending)
            return;
        if (m_opening) {
            m_ending = status;
            return;
        }
        m_finished = true;
        m_reactor->Finish(status);
    }
    // The opening is over, refused with `refusal` or not: the end asked meanwhile, if any, is carried out.
    // The reactor may be gone once this returns.
    void opened(const std::optional<grpc::Status>& refusal) {
        std::lock_guard lock(m_mutex);
        m_opening = false;
        std::optional<grpc::Status> status = m_ending ? m_ending : refusal;
        m_ending.reset();
        if (status)
            finish(*status);
    }
    void detach() {
        std::lock_guard lock(m_mutex);
        m_reactor = nullptr;
    }

  private:
    std::recursive_mutex m_mutex;
    grpc::ServerWriteReactor<proto::Announcement>* m_reactor;
    grpc::CallbackServerContext* m_context;
    bool m_opening = true;
    std::optional<grpc::Status> m_ending;  // asked for while it opened
    bool m_writing = false;
    bool m_finished = false;
    proto::Announcement m_message;  // the one write in flight
};

// One Listen call. It is opened on one of the service's opening threads (its session checked, its channels
// read from the database), never on the gRPC thread that received it, which must not wait. Its sink holds
// back every end asked for while it opens, so that nothing frees it while the opening thread uses it.
class ListenReactor final : public grpc::ServerWriteReactor<proto::Announcement> {
  public:
    ListenReactor(ChangeFanout& fanout, StreamSessions& streamSessions, grpc::CallbackServerContext* context)
        : m_fanout(fanout),
          m_streamSessions(streamSessions),
          m_context(context),
          m_sink(std::make_shared<StreamSink>(this, context)) {}

    // Held in `streamSessions` from before it opens in the fan-out, so that it ends with its session.
    void open(Sessions& sessions, StreamSessions& streamSessions) {
        const auto sink = m_sink;  // once opened, the call may end at any moment, and this reactor with it
        grpc::Status refusal;
        bool opened = false;
        bool held = false;
        try {
            const std::uint64_t toldBefore = streamSessions.toldSoFar();
            Caller caller;
            refusal = sessions.authenticate(*m_context, caller);
            if (refusal.ok() && !mayListen(caller))
                refusal = standingRefusal(caller);
            if (refusal.ok()) {
                if (const auto session = sessions.held(*m_context)) {
                    streamSessions.add(sink, caller.userRole, *session, toldBefore);
                    held = true;
                }
                m_fanout.open(caller, sink);
                opened = true;
            }
        } catch (const BackendError& error) {
            refusal = rpc::toStatus(error.code(), error.message());
        } catch (const std::exception& error) {
            refusal = rpc::toStatus("server-error", error.what());
        }
        if (held && !opened)
            streamSessions.remove(sink.get());
        m_open = opened;
        sink->opened(opened ? std::nullopt : std::optional(refusal));
    }
    void refuse(const grpc::Status& status) {
        const auto sink = m_sink;
        sink->opened(status);
    }

    void OnWriteDone(bool ok) override {
        const auto sink = m_sink;
        sink->writeDone();
        if (ok)
            m_fanout.written(sink.get());
        else
            sink->finish(grpc::Status::CANCELLED);
    }
    void OnCancel() override {
        const auto sink = m_sink;
        sink->finish(grpc::Status::CANCELLED);
    }
    void OnDone() override {
        m_sink->detach();
        if (m_open) {
            m_streamSessions.remove(m_sink.get());
            m_fanout.close(m_sink.get());
        }
        delete this;
    }

  private:
    ChangeFanout& m_fanout;
    StreamSessions& m_streamSessions;
    grpc::CallbackServerContext* m_context;
    std::shared_ptr<StreamSink> m_sink;
    std::atomic<bool> m_open{false};  // set before the opening ends, read once the call is done
};

// Threads that open streams: a session check and a short transaction each.
constexpr int kOpeningThreads = 4;

}  // namespace

class LiveService::Service final : public proto::Live::CallbackService {
  public:
    Service(ChangeFanout& fanout, Sessions& sessions, ConnectionPool& pool,
            std::chrono::milliseconds standingCheckEvery)
        : m_fanout(fanout),
          m_sessions(sessions),
          m_streamSessions(sessions),
          m_pool(pool),
          m_standingCheckEvery(standingCheckEvery) {
        for (int i = 0; i < kOpeningThreads; ++i)
            m_threads.emplace_back([this] { openStreams(); });
        m_threads.emplace_back([this] { watch(); });
    }
    ~Service() override { stop(); }

    grpc::ServerWriteReactor<proto::Announcement>* Listen(grpc::CallbackServerContext* context,
                                                          const proto::ListenRequest* /*request*/) override {
        auto* reactor = new ListenReactor(m_fanout, m_streamSessions, context);
        {
            std::lock_guard lock(m_mutex);
            if (!m_stopped) {
                m_waiting.push_back(reactor);
                m_queued.notify_one();
                return reactor;
            }
        }
        reactor->refuse(rpc::toStatus("unavailable", "the server is shutting down"));
        return reactor;
    }

    // Word that sessions of `userRole` ("*": of any account) may have ended: their streams are checked.
    void told(const std::string& userRole) {
        m_streamSessions.told(userRole);
        {
            std::lock_guard lock(m_mutex);
            m_toldNews = true;
        }
        m_stopping.notify_all();
    }

    // Refuses the streams not opened yet and waits for those opening.
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_queued.notify_all();
        m_stopping.notify_all();
        for (auto& thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
    }

  private:
    void openStreams() {
        while (true) {
            ListenReactor* reactor = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_queued.wait(lock, [this] { return m_stopped || !m_waiting.empty(); });
                if (m_waiting.empty())
                    return;
                reactor = m_waiting.front();
                m_waiting.pop_front();
                if (m_stopped) {
                    lock.unlock();
                    reactor->refuse(rpc::toStatus("unavailable", "the server is shutting down"));
                    continue;
                }
            }
            reactor->open(m_sessions, m_streamSessions);
        }
    }

    // Ends the streams whose session ended, as soon as the word comes or the session expires, and every
    // `standingCheckEvery` those of the accounts that no longer stand where they may listen, until stopped.
    void watch() {
        auto nextStandings = std::chrono::steady_clock::now() + m_standingCheckEvery;
        std::unique_lock lock(m_mutex);
        while (!m_stopped) {
            auto wakeAt = nextStandings;
            if (const auto next = m_streamSessions.nextCheck()) {
                const auto in =
                    std::chrono::ceil<std::chrono::milliseconds>(*next - StreamSessions::Clock::now());
                wakeAt = std::min(
                    wakeAt, std::chrono::steady_clock::now() + std::max(in, std::chrono::milliseconds(0)));
            }
            if (m_stopping.wait_until(lock, wakeAt, [this] { return m_stopped || m_toldNews; }) && m_stopped)
                break;
            m_toldNews = false;
            lock.unlock();
            m_streamSessions.check();
            if (std::chrono::steady_clock::now() >= nextStandings) {
                checkStandings();
                nextStandings = std::chrono::steady_clock::now() + m_standingCheckEvery;
            }
            lock.lock();
        }
    }

    void checkStandings() {
        std::map<std::string, Caller> listening;
        std::vector<std::string> roles;
        for (Caller& caller : m_fanout.listeningAccounts()) {
            roles.push_back(caller.userRole);
            listening.emplace(caller.userRole, std::move(caller));
        }
        try {
            for (const auto& [role, standing] : readStandings(m_pool, roles)) {
                Caller& caller = listening.at(role);
                caller.standing = standing;
                if (!mayListen(caller)) {
                    const auto refusal = rpc::fromStatus(standingRefusal(caller));
                    m_fanout.endStreamsOf(caller.uid, refusal.code, refusal.message);
                }
            }
        } catch (const BackendError&) {
            // The database is out of reach: the next round asks again.
        }
    }

    ChangeFanout& m_fanout;
    Sessions& m_sessions;
    StreamSessions m_streamSessions;
    ConnectionPool& m_pool;
    const std::chrono::milliseconds m_standingCheckEvery;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_stopping;
    std::deque<ListenReactor*> m_waiting;
    bool m_stopped = false;
    bool m_toldNews = false;
    std::vector<std::thread> m_threads;
};

LiveService::LiveService(ConnectionPool& pool, Sessions& sessions, ChangeFanoutOptions options) {
    // The fan-out's listening thread may hear of an account before the service below is made.
    options.onAccountChanged = [this, given = options.onAccountChanged](const std::string& userRole) {
        if (given)
            given(userRole);
        if (Service* service = m_told.load())
            service->told(userRole);
    };
    m_fanout = std::make_unique<ChangeFanout>(pool, options);
    m_service = std::make_unique<Service>(*m_fanout, sessions, pool, options.standingCheckEvery);
    m_told = m_service.get();
}

LiveService::~LiveService() {
    stop();
    m_told = nullptr;
}

grpc::Service* LiveService::service() {
    return m_service.get();
}

void LiveService::stop() {
    m_service->stop();
    m_fanout->stop();
}

ChangeFanout& LiveService::fanout() {
    return *m_fanout;
}

}  // namespace platform::cloud::server
