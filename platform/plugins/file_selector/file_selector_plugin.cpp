#include "platform/plugins/file_selector/file_selector_plugin.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include "platform/plugins/common/channel_arguments.h"
#include "platform/plugins/file_selector/readable_files.h"

namespace platform::plugins {

namespace {

QString desktopDialog(const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
}

}  // namespace

FileSelectorPlugin::FileSelectorPlugin(engine::BinaryMessenger* messenger, Dialog dialog)
    : m_channel(messenger, kFileSelectorChannel),
      m_dialog(dialog ? std::move(dialog) : Dialog(desktopDialog)) {
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(call, std::move(result));
        });
}

FileSelectorPlugin::~FileSelectorPlugin() {
    m_channel.setMethodCallHandler(nullptr);
}

void FileSelectorPlugin::handle(const engine::MethodCall& call,
                                std::unique_ptr<engine::MethodResult> result) {
    if (call.method != "openFile") {
        result->notImplemented(call.method);
        return;
    }
    const QString title = textArgument(call.arguments, "title");
    const QString filter = textArgument(call.arguments, "filter");
    // The dialog runs its own loop; it opens on the next turn rather than inside the message's delivery.
    std::shared_ptr<engine::MethodResult> answer(std::move(result));
    const Dialog dialog = m_dialog;
    QTimer::singleShot(0, [dialog, title, filter, answer] {
        const QString picked = dialog(title, filter);
        if (picked.isEmpty()) {
            answer->success(engine::EncodableValue());
            return;
        }
        ReadableFiles::recordPicked(picked);
        answer->success(engine::EncodableValue(picked.toStdString()));
    });
}

void registerFileSelectorPlugin(engine::PluginRegistrar* registrar) {
    registrar->addPlugin(std::make_unique<FileSelectorPlugin>(registrar->messenger()));
}

}  // namespace platform::plugins
