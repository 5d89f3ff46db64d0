#include "platform/cloud/remote/remote_change_watch.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>

#include "platform/cloud/rpc/torvel.grpc.pb.h"

namespace platform::cloud::remote {

namespace proto = ::torvel::rpc;

RemoteChangeWatch::RemoteChangeWatch(std::shared_ptr<grpc::Channel> channel,
                                     std::function<std::string()> sessionToken,
                                     std::function<void()> onChange, RemoteChangeWatchOptions options)
    : m_channel(std::move(channel)),
      m_sessionToken(std::move(sessionToken)),
      m_onChange(std::move(onChange)),
      m_options(options) {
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
}

bool RemoteChangeWatch::waitOrStop(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return m_stopping.wait_for(lock, duration, [this] { return m_stopped; });
}

void RemoteChangeWatch::run() {
    auto stub = proto::Live::NewStub(m_channel);
    auto retry = m_options.firstRetry;
    while (true) {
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
        while (stream->Read(&announcement)) {
            retry = m_options.firstRetry;  // the server answered: the next failure starts over
            m_onChange();
        }
        stream->Finish();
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
