/*
 * Serves the launch, canLaunch and openFile calls on the URL launcher channel. Each request is
 * checked with the launch rules, then handed to openWithDesktop, which uses a replacement opener
 * when one is set and QDesktopServices otherwise. The opener is a single function-local static
 * shared by every plugin instance and set through setOpener. The constructor binds the channel to
 * handle, and the destructor unbinds it so no later call reaches a destroyed plugin.
 */
#include "platform/plugins/url_launcher/url_launcher_plugin.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

#include "platform/plugins/common/channel_arguments.h"
#include "platform/plugins/url_launcher/launch_rules.h"

namespace platform::plugins {

namespace {

UrlLauncherPlugin::Opener& opener() {
    static UrlLauncherPlugin::Opener current;
    return current;
}

bool openWithDesktop(const QUrl& url) {
    // An empty std::function tests false, which is how an empty replacement restores the real
    // desktop.
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

QStringList schemesArgument(const engine::EncodableValue& arguments) {
    QStringList schemes;
    const engine::EncodableValue& value = arguments["schemes"];
    // A missing or non-list argument yields no schemes, and non-text entries are skipped; with no
    // schemes isLaunchable refuses every address.
    if (!value.is<engine::EncodableList>())
        return schemes;
    for (const auto& scheme : value.as<engine::EncodableList>()) {
        if (scheme.is<std::string>())
            schemes << QString::fromStdString(scheme.as<std::string>());
    }
    return schemes;
}

}  // namespace

UrlLauncherPlugin::UrlLauncherPlugin(engine::BinaryMessenger* messenger)
    : m_channel(messenger, kUrlLauncherChannel) {
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(call, std::move(result));
        });
}

UrlLauncherPlugin::~UrlLauncherPlugin() {
    m_channel.setMethodCallHandler(nullptr);
}

void UrlLauncherPlugin::setOpener(Opener replacement) {
    opener() = std::move(replacement);
}

void UrlLauncherPlugin::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method == "launch" || call.method == "canLaunch") {
        const QUrl url(textArgument(call.arguments, "url"), QUrl::StrictMode);
        const bool launchable = isLaunchable(url, schemesArgument(call.arguments));
        // canLaunch answers with the rule alone; launch answers false for a refused address
        // without touching the desktop, so both methods agree on what is refused.
        if (call.method == "canLaunch" || !launchable) {
            result->success(engine::EncodableValue(launchable));
            return;
        }
        result->success(engine::EncodableValue(openWithDesktop(url)));
        return;
    }
    if (call.method == "openFile") {
        const QString path = textArgument(call.arguments, "path");
        // Only absolute paths: the module's working folder is not the host's business.
        if (!QFileInfo(path).isAbsolute() || !isRegularFile(path)) {
            result->success(engine::EncodableValue(false));
            return;
        }
        result->success(engine::EncodableValue(openWithDesktop(QUrl::fromLocalFile(path))));
        return;
    }
    result->notImplemented(call.method);
}

void registerUrlLauncherPlugin(engine::PluginRegistrar* registrar) {
    registrar->addPlugin(std::make_unique<UrlLauncherPlugin>(registrar->messenger()));
}

}  // namespace platform::plugins
