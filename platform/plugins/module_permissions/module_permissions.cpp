#include "platform/plugins/module_permissions/module_permissions.h"

#include <map>

namespace platform::plugins {

namespace {

std::map<Permission, PermissionStatus>& scripted() {
    static std::map<Permission, PermissionStatus> answers;
    return answers;
}

PermissionStatus desktopAnswer(Permission permission) {
    switch (permission) {
        case Permission::notification:
        case Permission::photos:
            return PermissionStatus::granted;
    }
    return PermissionStatus::denied;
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
    co_return status(permission);
}

PermissionStatus ModulePermissions::status(Permission permission) {
    const auto found = scripted().find(permission);
    return found != scripted().end() ? found->second : desktopAnswer(permission);
}

QCoro::Task<bool> ModulePermissions::openAppSettings() {
    co_return false;
}

void ModulePermissions::scriptAnswer(Permission permission, std::optional<PermissionStatus> status) {
    if (status)
        scripted()[permission] = *status;
    else
        scripted().erase(permission);
}

}  // namespace platform::plugins
