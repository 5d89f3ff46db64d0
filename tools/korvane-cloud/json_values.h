#pragma once
// Documents as JSON for the operator: whole numbers read as integers, numbers with a fraction or exponent
// as reals (the text decides, so 30 and 30.0 stay apart). Timestamps print as ISO texts in UTC, bytes
// as base64, each inside a one-key object that says which it is.

#include <QByteArray>
#include <optional>
#include <string>

#include "platform/engine/encodable_value.h"

std::optional<platform::engine::EncodableMap> mapFromJsonText(const QByteArray& text);
std::string toJsonText(const platform::engine::EncodableMap& map, bool indented);
