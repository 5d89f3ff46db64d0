/*
 * Client half of the permissions channel: request and status each send one permission name to the
 * native half and turn the string it answers back into a PermissionStatus, while openAppSettings
 * reads a plain boolean. Each call opens its own channel on the module's messenger, so no state is
 * kept between calls. Scripted answers reach the plug-in under the names toString produces, so the
 * names used here and on the channel agree.
 */
#include "platform/plugins/module_permissions/module_permissions.h"

#include "platform/engine/async_method_call.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/permissions/permissions_plugin.h"

namespace platform::plugins {

namespace {

// These must match the method names the permissions plug-in's handler compares against; any other
// name is answered with notImplemented.
const std::string kRequest = "request";
const std::string kStatus = "status";
const std::string kOpenAppSettings = "openAppSettings";

engine::EncodableValue permissionArguments(Permission permission) {
    return engine::EncodableValue(engine::EncodableMap{
        {engine::EncodableValue("permission"), engine::EncodableValue(toString(permission).toStdString())}});
}

// Maps the answer back by comparing it with toString of each status, so "limited" gives
// PermissionStatus::limited; a non-string answer becomes an empty text, which matches no status
// and throws like an unknown word.
PermissionStatus statusFrom(const engine::EncodableValue& answer) {
    const QString text =
        answer.is<std::string>() ? QString::fromStdString(answer.as<std::string>()) : QString();
    for (PermissionStatus status : {PermissionStatus::granted, PermissionStatus::denied,
                                    PermissionStatus::permanentlyDenied, PermissionStatus::limited}) {
        if (toString(status) == text)
            return status;
    }
    throw engine::PlatformError("bad-answer", "the permissions plug-in answered an unknown status");
}

// The method name is taken by value so the coroutine frame keeps its own copy while the call is
// suspended.
QCoro::Task<PermissionStatus> ask(std::string method, Permission permission) {
    engine::MethodChannel channel(moduleMessenger(), kPermissionsChannel);
    engine::EncodableValue arguments = permissionArguments(permission);
    const engine::EncodableValue answer = co_await engine::callMethod(channel, method, std::move(arguments));
    co_return statusFrom(answer);
}

}  // namespace

QString toString(Permission permission) {
    switch (permission) {
        case Permission::notification:
            return QStringLiteral("notification");
        case Permission::photos:
            return QStringLiteral("photos");
    }
    return QString();
}

QString toString(PermissionStatus status) {
    switch (status) {
        case PermissionStatus::granted:
            return QStringLiteral("granted");
        case PermissionStatus::denied:
            return QStringLiteral("denied");
        case PermissionStatus::permanentlyDenied:
            return QStringLiteral("permanentlyDenied");
        case PermissionStatus::limited:
            return QStringLiteral("limited");
    }
    return QString();
}

bool isUsable(PermissionStatus status) {
    return status == PermissionStatus::granted || status == PermissionStatus::limited;
}

QCoro::Task<PermissionStatus> ModulePermissions::request(Permission permission) {
    co_return co_await ask(kRequest, permission);
}

QCoro::Task<PermissionStatus> ModulePermissions::status(Permission permission) {
    co_return co_await ask(kStatus, permission);
}

QCoro::Task<bool> ModulePermissions::openAppSettings() {
    engine::MethodChannel channel(moduleMessenger(), kPermissionsChannel);
    const engine::EncodableValue answer = co_await engine::callMethod(channel, kOpenAppSettings);
    // Anything but a boolean true counts as not opened; the desktop plug-in always answers false.
    co_return answer.is<bool>() && answer.as<bool>();
}

void ModulePermissions::scriptAnswer(Permission permission, std::optional<PermissionStatus> status) {
    PermissionsPlugin::scriptAnswer(
        toString(permission).toStdString(),
        status ? std::optional<std::string>(toString(*status).toStdString()) : std::nullopt);
}

}  // namespace platform::plugins
