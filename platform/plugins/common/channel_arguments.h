#pragma once
// Reading the maps that calls carry.

#include <QString>

#include "platform/engine/encodable_value.h"

namespace platform::plugins {

// The text under `name`, or an empty text when the argument is missing or not a text.
inline QString textArgument(const engine::EncodableValue& arguments, const char* name) {
    const engine::EncodableValue& value = arguments[name];
    return value.is<std::string>() ? QString::fromStdString(value.as<std::string>()) : QString();
}

}  // namespace platform::plugins
