#pragma once
// Event channels: a stream of values from the native side, started by the module's "listen" call and
// stopped by its "cancel" call (or by the native side's end of stream). One stream per channel name at a
// time; live queries open one channel each.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/method_channel.h"

namespace platform::engine {

// The native side's way to push events; sends after the stream was cancelled reach nobody.
class EventSink {
  public:
    EventSink(BinaryMessenger* messenger, std::string name)
        : m_messenger(messenger), m_name(std::move(name)) {}
    void success(const EncodableValue& event);
    void error(const std::string& code, const std::string& message,
               const EncodableValue& details = EncodableValue());
    void endOfStream();

  private:
    BinaryMessenger* m_messenger;
    std::string m_name;
};

struct StreamHandler {
    // Answers nullopt to accept the listener, or an error to refuse it.
    std::function<std::optional<MethodResponse>(const EncodableValue& arguments,
                                                std::unique_ptr<EventSink> sink)>
        onListen;
    std::function<std::optional<MethodResponse>(const EncodableValue& arguments)> onCancel;
};

// The native side of an event channel.
class EventChannel {
  public:
    EventChannel(BinaryMessenger* messenger, std::string name)
        : m_messenger(messenger), m_name(std::move(name)) {}
    void setStreamHandler(StreamHandler handler);  // an empty handler removes it

  private:
    BinaryMessenger* m_messenger;
    std::string m_name;
};

// The module's side: listens to one stream. Destroying it cancels the stream.
class EventStream {
  public:
    using EventCallback = std::function<void(const EncodableValue& event)>;
    using ErrorCallback = std::function<void(const MethodResponse& error)>;
    using DoneCallback = std::function<void()>;

    EventStream(BinaryMessenger* messenger, std::string name)
        : m_messenger(messenger), m_name(std::move(name)) {}
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Starts the stream. A refused listen arrives as an error, and the stream is done.
    void listen(const EncodableValue& arguments, EventCallback onEvent, ErrorCallback onError = nullptr,
                DoneCallback onDone = nullptr);
    void cancel();
    bool listening() const { return m_listening; }

  private:
    void finish();

    BinaryMessenger* m_messenger;
    std::string m_name;
    EncodableValue m_arguments;
    bool m_listening = false;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

}  // namespace platform::engine
