#pragma once
// Slash-separated resource paths: collections and documents alternate ("players/abc/measurements/m1").

#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/store/store_types.h"

namespace platform::cloud {

struct ResourcePath {
    std::vector<std::string> segments;

    std::string text() const;
    bool isDocument() const { return !segments.empty() && segments.size() % 2 == 0; }
    bool isCollection() const { return segments.size() % 2 == 1; }
    const std::string& lastSegment() const { return segments.back(); }
    // For a document: its collection's path; for a collection: the owning document's path ("" at the root).
    std::string parentText() const;
};

// Fails with "invalid-argument" on a path of the wrong kind, or a segment that is empty, "." or "..", not
// UTF-8, or holds a control character (NUL included) or one that changes the text's direction.
StoreResult<ResourcePath> parseDocumentPath(std::string_view path);
StoreResult<ResourcePath> parseCollectionPath(std::string_view path);

// The collection a document lies in ("players/p1/days/d1" -> "players/p1/days"; "" without a slash), and that
// collection's id, its last segment ("days").
std::string documentParent(std::string_view documentPath);
std::string collectionIdOf(std::string_view documentPath);

// A collection id as used by collection-group queries: one non-empty segment without a slash.
bool isValidCollectionId(std::string_view id);

// A new document id: 20 characters from [A-Za-z0-9], from a per-thread generator seeded by the system.
std::string generateDocumentId();

// "a.b.c" -> {"a","b","c"}; empty segments make the path invalid (empty result).
std::vector<std::string> splitFieldPath(std::string_view fieldPath);

}  // namespace platform::cloud
