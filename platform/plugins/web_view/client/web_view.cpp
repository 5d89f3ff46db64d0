/*
 * Sends a page address to the web view's native half over its channel and answers true only when
 * the reply is the boolean true; the address is not checked here, since the native half refuses
 * anything but a web page.
 */
#include "platform/plugins/web_view/client/web_view.h"

#include "platform/engine/async_method_call.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/web_view/web_view_plugin.h"

namespace platform::plugins {

namespace {

const std::string kOpen = "open";

engine::EncodableValue openArguments(const QUrl& url) {
    return engine::EncodableValue(
        engine::EncodableMap{{engine::EncodableValue("url"),
                              engine::EncodableValue(url.toString(QUrl::FullyEncoded).toStdString())}});
}

}  // namespace

QCoro::Task<bool> WebView::open(QUrl url) {
    engine::MethodChannel channel(moduleMessenger(), kWebViewChannel);
    engine::EncodableValue arguments = openArguments(url);
    const engine::EncodableValue answer = co_await engine::callMethod(channel, kOpen, std::move(arguments));
    co_return answer.is<bool>() && answer.as<bool>();
}

}  // namespace platform::plugins
