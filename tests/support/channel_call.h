#pragma once
// Calls a method on a plug-in channel from the module's side and waits for the answer; a failure
// throws platform::engine::PlatformError, as it does for the module's clients.

#include <qcoro/qcorotask.h>
#include <string>

#include "platform/engine/async_method_call.h"
#include "tests/support/await_task.h"

namespace torvel::testing {

namespace detail {
inline QCoro::Task<platform::engine::EncodableValue> callTask(platform::engine::MethodChannel channel,
                                                              std::string method,
                                                              platform::engine::EncodableValue arguments) {
    co_return co_await platform::engine::callMethod(channel, method, std::move(arguments));
}
}  // namespace detail

inline platform::engine::EncodableValue callChannel(platform::engine::BinaryMessenger* moduleSide,
                                                    const std::string& channel, const std::string& method,
                                                    platform::engine::EncodableMap arguments = {}) {
    return awaitTask(detail::callTask(platform::engine::MethodChannel(moduleSide, channel), method,
                                      platform::engine::EncodableValue(std::move(arguments))));
}

}  // namespace torvel::testing
