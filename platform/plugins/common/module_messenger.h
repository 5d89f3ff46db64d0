#pragma once
// The module's side of the plug-in channels, set once by the module's entry routine (or by a test) and
// used by every client the module calls.

#include "platform/engine/binary_messenger.h"

namespace platform::plugins {

void setModuleMessenger(engine::BinaryMessenger* messenger);
engine::BinaryMessenger* moduleMessenger();

}  // namespace platform::plugins
