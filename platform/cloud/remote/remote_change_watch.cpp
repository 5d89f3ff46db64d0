#include "platform/cloud/remote/remote_change_watch.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>

#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"

namespace platform::cloud::remote {

namespace proto = ::torvel::rpc;

RemoteChangeWatch::RemoteChangeWatch(std::shared_ptr<grpc::Channel> channel,
                                     std::function<std::string()> sessionToken,
                                     std::function<void()> onChange, RemoteChangeWatchOptions options,
                                     std::shared_ptr<LiveStream> stream)
    : RemoteChangeWatch(ServerChannel::over(std::move(channel)), std::move(sessionToken), std::move(onChange),
                        options, std::move(stream)) {}

RemoteChangeWatch::RemoteChangeWatch(std::shared_ptr<ServerChannel> servers,
                                     std::function<std::string()> sessionToken,
                                     std::function<void()> onChange, RemoteChangeWatchOptions options,
                                     std::shared_ptr<LiveStream> stream)
    : m_servers(std::move(servers)),
      m_sessionToken(std::move(sessionToken)),
      m_onChange(std::move(onChange)),
      m_options(options),
      m_stream(std::move(stream)) {
    m_thread = std::thread([this] { run(); });
}

RemoteChangeWatch::~RemoteChangeWatch() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        if (m_call)
            m_call->TryCancel();
    }
    m_stopping.notify_all();
    m_thread.join();
    if (m_stream)
        m_stream->standing = false;
}

bool RemoteChangeWatch::waitOrStop(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return m_stopping.wait_for(lock, duration, [this] { return m_stopped; });
}

void RemoteChangeWatch::run() {
    auto retry = m_options.firstRetry;
    while (true) {
        const auto channel = m_servers->channel();
        auto stub = proto::Live::NewStub(channel);
        grpc::ClientContext call;
        call.AddMetadata("authorization", "Bearer " + m_sessionToken());
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped)
                return;
            m_call = &call;
        }
        auto stream = stub->Listen(&call, proto::ListenRequest());
        proto::Announcement announcement;
        bool heard = false;
        while (stream->Read(&announcement)) {
            heard = true;
            retry = m_options.firstRetry;  // the server answered: the next failure starts over
            if (m_stream) {
                ++m_stream->heard;
                m_stream->standing = true;
            }
            m_onChange();
        }
        // Whatever is committed from now on may go unheard until the next stream's first announcement: the
        // caller, which may have stopped asking while the stream stood, is woken to ask again.
        if (m_stream && m_stream->standing.exchange(false))
            m_onChange();
        const grpc::Status status = stream->Finish();
        // A stream that its server dropped is opened there again first; one that could not be opened there
        // goes to the next server.
        if (!heard && ServerChannel::unanswered(status))
            m_servers->unreachable(*channel);
        {
            std::lock_guard lock(m_mutex);
            m_call = nullptr;
        }
        if (waitOrStop(retry))
            return;
        retry = std::min(retry * 2, m_options.lastRetry);
    }
}

}  // namespace platform::cloud::remote
