#pragma once
// Permission requests made by the module, answered by the permissions plug-in's native half over its
// channel. On the desktop it grants notifications and photos without asking the user, and there is no
// per-application settings page to open. Tests may script other answers.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace platform::plugins {

enum class Permission { notification, photos };
enum class PermissionStatus { granted, denied, permanentlyDenied, limited };

QString toString(Permission permission);
QString toString(PermissionStatus status);
// Granted or limited: the program may go on.
bool isUsable(PermissionStatus status);

class ModulePermissions {
  public:
    // Asks for the permission and answers the status the user (here: the desktop) gave. A failing
    // channel throws engine::PlatformError.
    static QCoro::Task<PermissionStatus> request(Permission permission);
    // The status without asking.
    static QCoro::Task<PermissionStatus> status(Permission permission);
    // Opens the program's page in the system settings; answers whether it was opened (never here).
    static QCoro::Task<bool> openAppSettings();

    // Makes `request` and `status` answer `status` for the permission; std::nullopt goes back to the
    // desktop's answer.
    static void scriptAnswer(Permission permission, std::optional<PermissionStatus> status);
};

}  // namespace platform::plugins
