#pragma once
// A desktop's Live stream to the network's server, opened with a session token, as any program could open it.

#include <grpcpp/grpcpp.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/rpc/torvel.grpc.pb.h"

namespace servertest {

// A desktop's Live stream, read on a thread of its own from startReading() on.
class Stream {
  public:
    Stream(std::shared_ptr<grpc::Channel> channel, const std::string& token, bool read = true)
        : m_stub(::torvel::rpc::Live::NewStub(std::move(channel))) {
        m_context.AddMetadata("authorization", "Bearer " + token);
        m_reader = m_stub->Listen(&m_context, ::torvel::rpc::ListenRequest());
        if (read)
            startReading();
    }
    ~Stream() {
        m_context.TryCancel();
        if (m_thread.joinable())
            m_thread.join();
    }

    void startReading() {
        m_thread = std::thread([this] {
            ::torvel::rpc::Announcement announcement;
            while (m_reader->Read(&announcement)) {
                std::lock_guard lock(m_mutex);
                m_heard.push_back(announcement.sequence());
            }
            const grpc::Status status = m_reader->Finish();
            std::lock_guard lock(m_mutex);
            m_status = status;
            m_ended = true;
        });
    }

    std::vector<std::int64_t> heard() {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }
    std::size_t count() { return heard().size(); }
    // Whether it heard a number of at least `sequence`.
    bool reached(std::int64_t sequence) {
        const auto numbers = heard();
        return !numbers.empty() && numbers.back() >= sequence;
    }
    bool ended() {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }
    grpc::Status status() {
        std::lock_guard lock(m_mutex);
        return m_status;
    }

  private:
    std::unique_ptr<::torvel::rpc::Live::Stub> m_stub;
    grpc::ClientContext m_context;
    std::unique_ptr<grpc::ClientReader<::torvel::rpc::Announcement>> m_reader;
    std::mutex m_mutex;
    std::vector<std::int64_t> m_heard;
    bool m_ended = false;
    grpc::Status m_status;
    std::thread m_thread;
};

}  // namespace servertest
