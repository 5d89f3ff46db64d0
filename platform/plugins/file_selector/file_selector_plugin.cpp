#include "platform/plugins/file_selector/file_selector_plugin.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include "platform/plugins/common/channel_arguments.h"
#include "platform/plugins/file_selector/readable_files.h"

namespace platform::plugins {

namespace {

QString desktopDialog(const QString& title, const QString& filter) {
    QPointer<QFileDialog> dialog = makeFileDialog(QApplication::activeWindow(), title, filter);
    const bool picked = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return QString();
    const QString file = picked ? dialog->selectedFiles().value(0) : QString();
    delete dialog.data();
    return file;
}

// Qt's own dialog lists the folder as a table: the name column takes the room left by the size, kind and
// date, each as wide as what it shows.
void fitColumns(QFileDialog* dialog) {
    auto* table = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (table == nullptr)
        return;
    QHeaderView* header = table->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(header->fontMetrics().averageCharWidth() * 8);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Sizes, kinds and dates are Latin text with digits: each cell reads left to right whatever the page's
// direction, so that a right-to-left dialog does not turn "9.04 KiB" into "KiB 9.04".
class LeftToRightDetails : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        QVariant value = QIdentityProxyModel::data(index, role);
        if (role != Qt::DisplayRole || index.column() == 0 || value.toString().isEmpty())
            return value;
        return QString(QChar(0x2066) + value.toString() + QChar(0x2069));
    }
};

}  // namespace

QFileDialog* makeFileDialog(QWidget* parent, const QString& title, const QString& filter,
                            const QString& folder) {
    auto* dialog = new QFileDialog(parent, title, folder, filter);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setProxyModel(new LeftToRightDetails(dialog));
    if (parent != nullptr) {
        // Most of a small window, at most a comfortable reading width on a wide one.
        const QSize room = parent->window()->size();
        dialog->resize(qMax(qMin(room.width() * 4 / 5, 1000), qMin(room.width(), 640)),
                       qMax(qMin(room.height() * 4 / 5, 720), qMin(room.height(), 420)));
    }
    fitColumns(dialog);
    return dialog;
}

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
