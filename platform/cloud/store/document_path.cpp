/*
 * Parses slash-separated resource paths into segments and refuses segments the program would never
 * write. parsePath splits on '/', rejects an empty segment and runs refusedSegment, its own UTF-8
 * decoder, on each segment. The public parse functions then require an even segment count for a
 * document and an odd one for a collection. The other helpers work on raw text without that
 * validation: they join segments, cut at the last slash, split field paths on dots and make random
 * document ids.
 */
#include "platform/cloud/store/document_path.h"

#include <random>

namespace platform::cloud {

namespace {

// Why a segment is no name the program would give (empty when it is one): the program writes ids it made
// and names its screens chose, never a relative step, a control character (NUL included, which the server's
// connection would cut the path at), nor a character that turns the text's direction round on screen.
std::string refusedSegment(std::string_view segment) {
    // Only these exact segments count as relative steps; "..." or ".a" pass this test.
    if (segment == "." || segment == "..")
        return "is \"" + std::string(segment) + "\"";
    for (std::size_t at = 0; at < segment.size();) {
        const auto byte = static_cast<unsigned char>(segment[at]);
        char32_t code = 0;
        std::size_t length = 0;
        // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above
        // only values past U+10FFFF, so both fall into the final branch.
        if (byte < 0x80) {
            code = byte;
            length = 1;
        } else if (byte >= 0xC2 && byte < 0xE0) {
            code = byte & 0x1F;
            length = 2;
        } else if (byte >= 0xE0 && byte < 0xF0) {
            code = byte & 0x0F;
            length = 3;
        } else if (byte >= 0xF0 && byte < 0xF5) {
            code = byte & 0x07;
            length = 4;
        } else {
            return "is not UTF-8";
        }
        // A sequence cut off by the end of the segment is refused before any continuation byte is
        // read past the end.
        if (at + length > segment.size())
            return "is not UTF-8";
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(segment[at + i]);
            if ((next & 0xC0) != 0x80)
                return "is not UTF-8";
            // Each continuation byte adds six bits. For "é" (C3 A9), code starts at 0x03 and
            // becomes (0x03 << 6) | 0x29 = 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        // Three- and four-byte forms of values that a shorter form could hold are refused, as are
        // the UTF-16 surrogate values.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return "is not UTF-8";
        // Refuses the C0 controls, DEL and the C1 range.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            return "holds a control character";
        // These are the embedding and override marks U+202A to U+202E and the isolates U+2066 to
        // U+2069.
        if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069))
            return "holds a character that changes the text's direction";
        at += length;
    }
    return {};
}

StoreResult<ResourcePath> parsePath(std::string_view path) {
    ResourcePath result;
    if (path.empty())
        return storeError("invalid-argument", "The path is empty.");
    std::size_t start = 0;
    while (true) {
        // A leading, trailing or doubled slash yields an empty segment and so fails: "/a", "a/"
        // and "a//b" are all refused.
        std::size_t slash = path.find('/', start);
        std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (segment.empty()) {
            return storeError("invalid-argument",
                              "The path \"" + std::string(path) + "\" has an empty segment.");
        }
        if (const std::string reason = refusedSegment(segment); !reason.empty())
            return storeError("invalid-argument", "A segment of a path " + reason + ".");
        result.segments.emplace_back(segment);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return result;
}

}  // namespace

std::string ResourcePath::text() const {
    std::string out;
    for (const auto& segment : segments) {
        if (!out.empty())
            out += '/';
        out += segment;
    }
    return out;
}

std::string ResourcePath::parentText() const {
    std::string out;
    // Joins all segments but the last. {"players","p1"} gives "players", and a single segment
    // gives "".
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        if (i)
            out += '/';
        out += segments[i];
    }
    return out;
}

StoreResult<ResourcePath> parseDocumentPath(std::string_view path) {
    auto parsed = parsePath(path);
    if (!parsed)
        return parsed;
    if (!parsed->isDocument()) {
        return storeError(
            "invalid-argument",
            "\"" + std::string(path) + "\" is not a document path (it needs an even number of segments).");
    }
    return parsed;
}

StoreResult<ResourcePath> parseCollectionPath(std::string_view path) {
    auto parsed = parsePath(path);
    if (!parsed)
        return parsed;
    if (!parsed->isCollection()) {
        return storeError(
            "invalid-argument",
            "\"" + std::string(path) + "\" is not a collection path (it needs an odd number of segments).");
    }
    return parsed;
}

// Only emptiness and slashes are tested here; parsePath's segment checks are not applied.
bool isValidCollectionId(std::string_view id) {
    return !id.empty() && id.find('/') == std::string_view::npos;
}

std::string generateDocumentId() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Each thread seeds its own generator once, from four draws of random_device, so threads share
    // no generator state.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    // sizeof counts the terminating NUL, so the 62 usable characters sit at indexes 0 to 61.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kAlphabet)) - 2);
    std::string id(20, 'A');
    for (char& c : id)
        c = kAlphabet[pick(generator)];
    return id;
}

std::vector<std::string> splitFieldPath(std::string_view fieldPath) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = fieldPath.find('.', start);
        std::string_view part =
            fieldPath.substr(start, dot == std::string_view::npos ? fieldPath.npos : dot - start);
        // Any empty part empties the whole result: "", ".a", "a." and "a..b" all give {}.
        if (part.empty())
            return {};
        parts.emplace_back(part);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

std::string documentParent(std::string_view documentPath) {
    auto slash = documentPath.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(documentPath.substr(0, slash));
}

// For "players/p1" the parent "players" has no slash and is returned whole. A path with no slash
// gives "".
std::string collectionIdOf(std::string_view documentPath) {
    std::string parent = documentParent(documentPath);
    auto slash = parent.rfind('/');
    return slash == std::string::npos ? parent : parent.substr(slash + 1);
}

}  // namespace platform::cloud
