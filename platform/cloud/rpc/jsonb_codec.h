#pragma once
// Document values as the shared server keeps them: JSON text for a jsonb column. JSON lacks some of the
// store's kinds, so those travel as objects of one reserved key:
//   {"__ts__": [seconds, nanoseconds]}      a timestamp
//   {"__bytes__": "<base64>"}               bytes
//   {"__double__": "NaN" | "Infinity" | "-Infinity" | "-0"}   doubles JSON numbers cannot hold
//   {"__text__": "<base64>"}                a text jsonb cannot hold (a zero byte, or not UTF-8)
//   {"__map__": {...}}                      a map of the document whose only key is one of these names
// Ints are written without a decimal point and doubles always with one (doubles of 2^53 and above with all
// their digits), and jsonb keeps a number's digits, so an int and a double stay apart, and the server's
// numeric comparison of two numbers agrees with the store's.
//
// Beside the protocol, since the desktop measures a document as the server will keep it (kMaxDocumentBytes).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cloud/store/store_types.h"

namespace platform::cloud {

// Fails with "invalid-argument" for a map key that jsonb cannot hold.
StoreResult<std::string> encodeJsonbValue(const EncodableValue& value);
StoreResult<std::string> encodeJsonbDocument(const EncodableMap& data);
// Fails with "data-loss" when the text is not a document this codec wrote.
StoreResult<EncodableMap> decodeJsonbDocument(std::string_view text);

// The bytes the database's binary jsonb form of `json` takes, as its column size counts them (the datum's
// length word included, numbers and containers aligned, an object's keys ordered as jsonb orders them);
// nullopt when `json` is not JSON. The database measures a stored document this way.
std::optional<std::size_t> jsonbStoredBytes(std::string_view json);

// `text` as a JSON string literal (quotes included); `text` must be valid UTF-8 without zero bytes.
void appendJsonString(std::string& out, std::string_view text);
// Whether jsonb can hold `text` as a string.
bool jsonbCanHoldText(std::string_view text);

}  // namespace platform::cloud
