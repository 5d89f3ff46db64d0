#include "app/utils/image_picker.h"

#include <QPointer>

#include "platform/plugins/file_selector/client/file_selector.h"
#include "platform/plugins/module_permissions/module_permissions.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

ImagePicker& testPicker() {
    static ImagePicker picker;
    return picker;
}

}  // namespace

void setImagePickerForTesting(ImagePicker picker) {
    testPicker() = std::move(picker);
}

QString imageFileFilter() {
    // The patterns read left to right after an Arabic name: an isolate that the line's end closes, as the
    // dialog reads the patterns from the closing bracket at the very end.
    return toolkit::tr(QStringLiteral("image_files")) + QStringLiteral(" ") + QChar(0x2066) +
           QStringLiteral("(*.png *.jpg *.jpeg *.webp *.gif *.bmp)");
}

QCoro::Task<QString> pickImageFile(QWidget* parent, QString title) {
    QPointer<QWidget> guard(parent);
    using platform::plugins::ModulePermissions;
    using platform::plugins::Permission;
    using platform::plugins::PermissionStatus;
    const PermissionStatus status = co_await ModulePermissions::request(Permission::photos);
    if (!guard)
        co_return QString();
    if (status == PermissionStatus::permanentlyDenied) {
        toolkit::Message message;
        message.kind = toolkit::MessageKind::Warning;
        message.text = toolkit::tr(QStringLiteral("permission_photos_request"));
        message.persistent = true;
        message.actionText = toolkit::tr(QStringLiteral("permission_settings"));
        message.action = [] { ModulePermissions::openAppSettings(); };
        if (auto* bar = toolkit::MessageBar::of(parent))
            bar->showMessage(message);
        co_return QString();
    }
    if (!platform::plugins::isUsable(status))
        co_return QString();
    if (testPicker())
        co_return testPicker()(parent);
    // Through the file-selection plug-in: the file store reads only what the user picked there.
    co_return co_await platform::plugins::FileSelector::openFile(title, imageFileFilter());
}

}  // namespace torvel
