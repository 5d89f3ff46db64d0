#pragma once
// The token of the signed-in session, asked for at every call of the desktop's server clients.

#include <functional>
#include <string>

namespace platform::cloud::remote {

using SessionToken = std::function<std::string()>;

}  // namespace platform::cloud::remote
