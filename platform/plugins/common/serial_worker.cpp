/*
 * Runs jobs on a thread pool capped at one thread, so they run one after another rather than side
 * by side. Each answer or completion is posted back as a queued call on the worker object, so it
 * runs on the thread that object belongs to.
 */
#include "platform/plugins/common/serial_worker.h"

#include <QMetaObject>

#include "platform/cloud/backend_error.h"

namespace platform::plugins {

SerialWorker::SerialWorker() {
    m_pool.setMaxThreadCount(1);
}

SerialWorker::~SerialWorker() {
    m_pool.waitForDone();
}

void SerialWorker::answer(std::unique_ptr<engine::MethodResult> result,
                          std::function<engine::EncodableValue()> job) {
    // The result is shared because the pool's lambda and the queued callback must be copyable and
    // both hold it; the QPointer lets the pool thread see whether the worker was destroyed.
    std::shared_ptr<engine::MethodResult> shared(std::move(result));
    QPointer<SerialWorker> self(this);
    m_pool.start([self, shared, job = std::move(job)] {
        engine::MethodResponse response;
        // ChannelError keeps its code and details, backend errors keep their code, and any other
        // std::exception is answered as "internal".
        try {
            response = engine::MethodResponse::success(job());
        } catch (const ChannelError& e) {
            response = engine::MethodResponse::failure(e.code(), e.what(), e.details());
        } catch (const cloud::BackendError& e) {
            response = engine::MethodResponse::failure(e.code(), e.message());
        } catch (const std::exception& e) {
            response = engine::MethodResponse::failure("internal", e.what());
        }
        // Once the worker is destroyed nothing is posted and the answer is dropped.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [shared, response] {
                if (response.ok) {
                    shared->success(response.value);
                } else {
                    shared->error(response.code, response.message, response.details);
                }
            },
            Qt::QueuedConnection);
    });
}

void SerialWorker::run(std::function<void()> job, std::function<void()> done) {
    QPointer<SerialWorker> self(this);
    m_pool.start([self, job = std::move(job), done = std::move(done)] {
        job();
        // done is posted only when one was given and the worker still exists.
        if (self && done)
            QMetaObject::invokeMethod(self.data(), done, Qt::QueuedConnection);
    });
}

void SerialWorker::waitForIdle() {
    // Blocks until queued and running jobs finish, as the destructor does.
    m_pool.waitForDone();
}

}  // namespace platform::plugins
