#pragma once
// The web view: the native half the host registers. There is no embedded browser engine in this build, so
// a page is shown in the system's browser; only web pages (http, https, with a host) are opened.
//
// Methods on kWebViewChannel:
//   open {url} -> bool      whether the browser took it; false for anything but a web page

#include <QUrl>
#include <functional>

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kWebViewChannel = "torvel/web_view";
constexpr const char* kWebViewPluginName = "WebViewPlugin";

class WebViewPlugin : public engine::Plugin {
  public:
    using Browser = std::function<bool(const QUrl&)>;

    explicit WebViewPlugin(engine::BinaryMessenger* messenger);
    ~WebViewPlugin() override;

    // Replaces the system's browser (QDesktopServices::openUrl), so tests open nothing for real; an empty
    // one puts it back.
    static void setBrowser(Browser browser);

  private:
    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_channel;
};

void registerWebViewPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
