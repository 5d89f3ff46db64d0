/*
 * The module-side launcher checks each address or file with the same launch rules as the native
 * half. Only then does it send the request over the URL launcher channel, through a shared call
 * helper that turns any non-boolean answer or thrown error into false. Arguments are built in
 * plain helpers before the await. Replacing the opener forwards to the native plugin's static
 * opener, so it affects every launch in the process.
 */
#include "platform/plugins/url_launcher_client/url_launcher.h"

#include <QDebug>
#include <QFileInfo>

#include "platform/engine/async_method_call.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/url_launcher/launch_rules.h"
#include "platform/plugins/url_launcher/url_launcher_plugin.h"

namespace platform::plugins {

namespace {

const std::string kLaunch = "launch";
const std::string kOpenFile = "openFile";

// Built outside the coroutines: temporaries and literals inside an awaited expression trip up g++ 12.
engine::EncodableValue launchArguments(const QUrl& url, const QStringList& schemes) {
    engine::EncodableList list;
    for (const QString& scheme : schemes)
        list.emplace_back(scheme.toStdString());
    return engine::EncodableValue(
        engine::EncodableMap{{engine::EncodableValue("url"),
                              engine::EncodableValue(url.toString(QUrl::FullyEncoded).toStdString())},
                             {engine::EncodableValue("schemes"), engine::EncodableValue(std::move(list))}});
}

engine::EncodableValue fileArguments(const QString& path) {
    return engine::EncodableValue(
        engine::EncodableMap{{engine::EncodableValue("path"), engine::EncodableValue(path.toStdString())}});
}

// Opens a fresh channel on the module messenger for each call; an exception from the call is
// logged and reported as false, just like an answer that is not the boolean true.
QCoro::Task<bool> call(std::string method, engine::EncodableValue arguments) {
    try {
        engine::MethodChannel channel(moduleMessenger(), kUrlLauncherChannel);
        const engine::EncodableValue answer =
            co_await engine::callMethod(channel, method, std::move(arguments));
        co_return answer.is<bool>() && answer.as<bool>();
    } catch (const std::exception& error) {
        qWarning().noquote() << "URL launcher:" << error.what();
    }
    co_return false;
}

}  // namespace

const QStringList& UrlLauncher::commonSchemes() {
    return commonLaunchSchemes();
}

bool UrlLauncher::canLaunch(const QUrl& url, const QStringList& allowedSchemes) {
    return isLaunchable(url, allowedSchemes);
}

QCoro::Task<bool> UrlLauncher::launch(QUrl url, QStringList allowedSchemes) {
    // Refuses locally first, so a rejected address never leaves the module; the native half checks
    // again with the schemes sent along.
    if (!canLaunch(url, allowedSchemes))
        co_return false;
    engine::EncodableValue arguments = launchArguments(url, allowedSchemes);
    co_return co_await call(kLaunch, std::move(arguments));
}

QCoro::Task<bool> UrlLauncher::launch(QString address, QStringList allowedSchemes) {
    // StrictMode makes an address with invalid characters invalid instead of silently repairing
    // it, so it then fails the rule.
    const QUrl url(address, QUrl::StrictMode);
    co_return co_await launch(url, allowedSchemes);
}

QCoro::Task<bool> UrlLauncher::openFile(QString localPath) {
    if (!isRegularFile(localPath))
        co_return false;
    // The native half accepts only absolute paths, so a relative path is resolved here against the
    // current working folder.
    engine::EncodableValue arguments = fileArguments(QFileInfo(localPath).absoluteFilePath());
    co_return co_await call(kOpenFile, std::move(arguments));
}

void UrlLauncher::setOpener(Opener opener) {
    UrlLauncherPlugin::setOpener(std::move(opener));
}

}  // namespace platform::plugins
