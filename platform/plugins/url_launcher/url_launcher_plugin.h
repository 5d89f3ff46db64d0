#pragma once
// URL launching: the native half the host registers. It hands addresses and files to the desktop's
// external applications (QDesktopServices), and only those the launch rules accept, whatever the caller
// checked before.
//
// Methods on kUrlLauncherChannel:
//   launch {url, schemes: [text]} -> bool       whether the desktop took it; false for a refused address
//   canLaunch {url, schemes: [text]} -> bool
//   openFile {path} -> bool                      an existing regular file, with its default application

#include <QUrl>
#include <functional>

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kUrlLauncherChannel = "torvel/url_launcher";
constexpr const char* kUrlLauncherPluginName = "UrlLauncherPlugin";

class UrlLauncherPlugin : public engine::Plugin {
  public:
    using Opener = std::function<bool(const QUrl&)>;

    explicit UrlLauncherPlugin(engine::BinaryMessenger* messenger);
    ~UrlLauncherPlugin() override;

    // Replaces what reaches the desktop (QDesktopServices::openUrl), so tests open nothing for real; an
    // empty opener puts it back.
    static void setOpener(Opener opener);

  private:
    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_channel;
};

void registerUrlLauncherPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
