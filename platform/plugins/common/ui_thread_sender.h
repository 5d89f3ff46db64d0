#pragma once
// Sends envelopes on one channel from the UI thread, whichever thread produces them: a worker's or a
// store's callback queues the send on `events`, an object that lives on the UI thread; once that object
// is gone (the plug-in is closing), envelopes are dropped.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <utility>

#include "platform/engine/binary_messenger.h"

namespace platform::plugins {

inline std::function<void(engine::Bytes)> uiThreadSender(QPointer<QObject> events,
                                                         engine::BinaryMessenger* messenger,
                                                         std::string channel) {
    return [events, messenger, channel = std::move(channel)](engine::Bytes envelope) {
        if (!events)
            return;
        QMetaObject::invokeMethod(
            events.data(),
            [messenger, channel, envelope = std::move(envelope)] { messenger->send(channel, envelope); },
            Qt::QueuedConnection);
    };
}

}  // namespace platform::plugins
