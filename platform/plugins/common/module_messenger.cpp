/*
 * Holds one process-wide messenger pointer that setModuleMessenger replaces without checks;
 * moduleMessenger throws while it is null, and moduleMessengerIfSet returns it as it is.
 */
#include "platform/plugins/common/module_messenger.h"

#include <stdexcept>

namespace platform::plugins {

namespace {
engine::BinaryMessenger* current = nullptr;
}

void setModuleMessenger(engine::BinaryMessenger* messenger) {
    current = messenger;
}

engine::BinaryMessenger* moduleMessenger() {
    if (current == nullptr)
        throw std::logic_error("the module's messenger is not set yet");
    return current;
}

engine::BinaryMessenger* moduleMessengerIfSet() {
    return current;
}

}  // namespace platform::plugins
