#include "platform/cloud/store/document_path.h"

#include <random>

namespace platform::cloud {

namespace {

StoreResult<ResourcePath> parsePath(std::string_view path) {
    ResourcePath result;
    if (path.empty())
        return storeError("invalid-argument", "The path is empty.");
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (segment.empty()) {
            return storeError("invalid-argument",
                              "The path \"" + std::string(path) + "\" has an empty segment.");
        }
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

bool isValidCollectionId(std::string_view id) {
    return !id.empty() && id.find('/') == std::string_view::npos;
}

std::string generateDocumentId() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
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

std::string collectionIdOf(std::string_view documentPath) {
    std::string parent = documentParent(documentPath);
    auto slash = parent.rfind('/');
    return slash == std::string::npos ? parent : parent.substr(slash + 1);
}

}  // namespace platform::cloud
