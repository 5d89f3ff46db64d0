#pragma once
// Runs a plug-in's blocking work (database, hashing, files) off the UI thread, one job at a time and in the
// order they were asked for, and answers each call back on the UI thread.

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/method_channel.h"

namespace platform::plugins {

// What a job throws to answer its call with an error code the module switches on, and details when the
// channel's protocol names some (the backend's own errors are answered with their codes too).
class ChannelError : public std::runtime_error {
  public:
    ChannelError(std::string code, const std::string& message, engine::EncodableValue details = {})
        : std::runtime_error(message), m_code(std::move(code)), m_details(std::move(details)) {}
    const std::string& code() const { return m_code; }
    const engine::EncodableValue& details() const { return m_details; }

  private:
    std::string m_code;
    engine::EncodableValue m_details;
};

class SerialWorker : public QObject {
  public:
    SerialWorker();
    ~SerialWorker() override;  // waits for the job that is running

    // Runs `job` on the worker; its value, or the code of the ChannelError or backend error it throws,
    // answers `result` on the UI thread.
    void answer(std::unique_ptr<engine::MethodResult> result, std::function<engine::EncodableValue()> job);

    // Runs `job` on the worker, then `done` on the UI thread while this worker lives.
    void run(std::function<void()> job, std::function<void()> done = nullptr);

    void waitForIdle();

  private:
    QThreadPool m_pool;
};

}  // namespace platform::plugins
