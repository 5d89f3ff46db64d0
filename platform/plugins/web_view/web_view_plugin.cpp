/*
 * Serves the web view channel's open method. The address is parsed strictly and checked to be an
 * absolute http or https address with a host. It is then handed to a replacement browser when one
 * is set, or to QDesktopServices otherwise. The browser is one function-local static shared by all
 * instances.
 */
#include "platform/plugins/web_view/web_view_plugin.h"

#include <QDesktopServices>

#include "platform/plugins/common/channel_arguments.h"

namespace platform::plugins {

namespace {

WebViewPlugin::Browser& browser() {
    static WebViewPlugin::Browser current;
    return current;
}

bool isWebPage(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.isRelative() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace

WebViewPlugin::WebViewPlugin(engine::BinaryMessenger* messenger) : m_channel(messenger, kWebViewChannel) {
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(call, std::move(result));
        });
}

WebViewPlugin::~WebViewPlugin() {
    m_channel.setMethodCallHandler(nullptr);
}

void WebViewPlugin::setBrowser(Browser replacement) {
    browser() = std::move(replacement);
}

void WebViewPlugin::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    // Any other method is answered as not implemented rather than false, so the caller can tell an
    // unknown call from a refused page.
    if (call.method != "open") {
        result->notImplemented(call.method);
        return;
    }
    const QUrl url(textArgument(call.arguments, "url"), QUrl::StrictMode);
    if (!isWebPage(url)) {
        result->success(engine::EncodableValue(false));
        return;
    }
    const bool opened = browser() ? browser()(url) : QDesktopServices::openUrl(url);
    result->success(engine::EncodableValue(opened));
}

void registerWebViewPlugin(engine::PluginRegistrar* registrar) {
    registrar->addPlugin(std::make_unique<WebViewPlugin>(registrar->messenger()));
}

}  // namespace platform::plugins
