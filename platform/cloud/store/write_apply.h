#pragma once
// How one write turns a stored document into the next: set (replace or merge), update by dotted field paths,
// delete, with the write sentinels resolved at the commit's time. Pure functions, shared by every backend.

#include <optional>

#include "platform/cloud/store/store_types.h"

namespace platform::cloud {

// `existing` is nullopt when the document does not exist; the result is nullopt when the write deletes it.
// Errors: "not-found" for an update of a missing document, "invalid-argument" for malformed data and for a
// document that would nest deeper than its stored form reads back.
StoreResult<std::optional<EncodableMap>> applyWrite(const std::optional<EncodableMap>& existing,
                                                    const Write& write, Timestamp commitTime);

// Whether a value holds a write sentinel (server time, increment, ...) at any depth.
bool holdsSentinel(const EncodableValue& value);

}  // namespace platform::cloud
