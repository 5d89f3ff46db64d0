#pragma once
// Documents as JSON for the operator: whole numbers read as integers, numbers with a fraction or exponent
// as reals (the text decides, so 30 and 30.0 stay apart). Timestamps print as ISO texts in UTC, bytes
// as base64, each inside a one-key object that says which it is.
//
// Reading refuses, with `error` saying why, what is not a JSON object, whole numbers outside the 64-bit
// range, reals outside the double range, and lists and objects nested deeper than a stored document may
// (engine::kMaxNestingDepth levels, the document itself included).

#include <QByteArray>
#include <optional>
#include <string>

#include "platform/engine/encodable_value.h"

std::optional<platform::engine::EncodableMap> mapFromJsonText(const QByteArray& text, std::string* error);
std::string toJsonText(const platform::engine::EncodableMap& map, bool indented);
