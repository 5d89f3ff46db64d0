#pragma once
// The module's side of the plug-in channels, set once by the module's entry routine (or by a test) and
// used by every client the module calls.

#include "platform/engine/binary_messenger.h"

namespace platform::plugins {

void setModuleMessenger(engine::BinaryMessenger* messenger);
engine::BinaryMessenger* moduleMessenger();  // throws std::logic_error while none is set

// The same, or null while none is set: for clean-ups that may run as the messenger goes.
engine::BinaryMessenger* moduleMessengerIfSet();

}  // namespace platform::plugins
