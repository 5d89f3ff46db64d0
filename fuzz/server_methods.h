#pragma once
// Every method of the server's protocol, in the order a fuzz input's first byte picks them (a method added
// later goes last, so that saved inputs keep their method), and the shape of an input:
// [method][role][request...]. The request of a method that takes a stream of messages is cut into
// messages, each but the last preceded by its length in two bytes (little-endian).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvelfuzz {

enum class Shape { Unary, ClientStream, ServerStream };

struct Method {
    const char* path;  // as gRPC names it
    Shape shape;
};

inline constexpr std::array<Method, 23> kMethods = {{
    {"/torvel.rpc.Accounts/SignIn", Shape::Unary},
    {"/torvel.rpc.Accounts/SignOut", Shape::Unary},
    {"/torvel.rpc.Accounts/CurrentAccount", Shape::Unary},
    {"/torvel.rpc.Accounts/CreateAccount", Shape::Unary},
    {"/torvel.rpc.Accounts/SetOwnerTenant", Shape::Unary},
    {"/torvel.rpc.Accounts/ChangePassword", Shape::Unary},
    {"/torvel.rpc.Accounts/DeleteAccount", Shape::Unary},
    {"/torvel.rpc.Documents/GetDocument", Shape::Unary},
    {"/torvel.rpc.Documents/RunQuery", Shape::Unary},
    {"/torvel.rpc.Documents/Count", Shape::Unary},
    {"/torvel.rpc.Documents/Commit", Shape::Unary},
    {"/torvel.rpc.Documents/LatestChange", Shape::Unary},
    {"/torvel.rpc.Documents/ChangesSince", Shape::Unary},
    {"/torvel.rpc.Documents/Read", Shape::Unary},
    {"/torvel.rpc.Live/Listen", Shape::ServerStream},
    {"/torvel.rpc.Files/Upload", Shape::ClientStream},
    {"/torvel.rpc.Files/Download", Shape::ServerStream},
    {"/torvel.rpc.Files/Metadata", Shape::Unary},
    {"/torvel.rpc.Files/Delete", Shape::Unary},
    {"/torvel.rpc.Push/Enqueue", Shape::Unary},
    {"/torvel.rpc.Push/Outcome", Shape::Unary},
    {"/torvel.rpc.Network/Settings", Shape::Unary},
    {"/torvel.rpc.Documents/CommitBatches", Shape::Unary},
}};

// Who makes the call: nobody signed in, or one of the accounts the fuzz target signs in.
enum class Role : std::uint8_t { None, Super, Owner, Coach, Player };
inline constexpr std::size_t kRoles = 5;

// The most messages one call of a client stream sends.
inline constexpr std::size_t kMostStreamMessages = 8;

inline std::size_t methodIndex(std::string_view path) {
    for (std::size_t i = 0; i < kMethods.size(); ++i)
        if (path == kMethods[i].path)
            return i;
    return kMethods.size();
}

// The messages of a client stream's request, as the input carries them.
inline std::vector<std::string> streamMessages(std::string_view request) {
    std::vector<std::string> messages;
    while (request.size() >= 2 && messages.size() + 1 < kMostStreamMessages) {
        const std::size_t length = static_cast<std::uint8_t>(request[0]) |
                                   (static_cast<std::size_t>(static_cast<std::uint8_t>(request[1])) << 8);
        if (length > request.size() - 2)
            break;
        messages.emplace_back(request.substr(2, length));
        request.remove_prefix(2 + length);
    }
    messages.emplace_back(request);
    return messages;
}

// An input for `method` as `role` carrying `messages` (one for every method but a client stream's).
inline std::string input(std::size_t method, Role role, const std::vector<std::string>& messages) {
    std::string bytes;
    bytes += static_cast<char>(method);
    bytes += static_cast<char>(role);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i + 1 < messages.size()) {
            bytes += static_cast<char>(messages[i].size() & 0xff);
            bytes += static_cast<char>((messages[i].size() >> 8) & 0xff);
        }
        bytes += messages[i];
    }
    return bytes;
}

}  // namespace torvelfuzz
