/*
 * Asks the native file selector, over the module's messenger, for one file and turns its answer
 * into text: the path, or an empty text whenever the answer is not a string, as for a cancel.
 */
#include "platform/plugins/file_selector/client/file_selector.h"

#include "platform/engine/async_method_call.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/file_selector/file_selector_plugin.h"

namespace platform::plugins {

namespace {

const std::string kOpenFile = "openFile";

// Built outside the coroutine: string literals inside an awaited expression trip up the compiler's
// coroutine frames.
engine::EncodableValue dialogArguments(const QString& title, const QString& filter) {
    return engine::EncodableValue(engine::EncodableMap{
        {engine::EncodableValue("title"), engine::EncodableValue(title.toStdString())},
        {engine::EncodableValue("filter"), engine::EncodableValue(filter.toStdString())}});
}

}  // namespace

QCoro::Task<QString> FileSelector::openFile(QString title, QString filter) {
    // moduleMessenger throws std::logic_error while no messenger is set, before anything is sent.
    engine::MethodChannel channel(moduleMessenger(), kFileSelectorChannel);
    // The arguments are built before the co_await and moved into the call.
    engine::EncodableValue arguments = dialogArguments(title, filter);
    const engine::EncodableValue answer =
        co_await engine::callMethod(channel, kOpenFile, std::move(arguments));
    co_return answer.is<std::string>() ? QString::fromStdString(answer.as<std::string>()) : QString();
}

}  // namespace platform::plugins
