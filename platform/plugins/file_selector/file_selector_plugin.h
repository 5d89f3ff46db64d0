#pragma once
// File selection: the native half the host registers. It shows the desktop's file dialog and records what
// the user picked in ReadableFiles, so that native code asked to read a local file on the module's behalf
// (an upload) can tell a file the user chose from one the module merely named.
//
// Methods on kFileSelectorChannel:
//   openFile {title, filter} -> path | null (cancelled)     filter as Qt writes it: "Images (*.png *.jpg)"

#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kFileSelectorChannel = "torvel/file_selector";
constexpr const char* kFileSelectorPluginName = "FileSelectorPlugin";

class FileSelectorPlugin : public engine::Plugin {
  public:
    // Asks the user for one file; an empty answer means cancelled. Tests answer in place of the dialog.
    using Dialog = std::function<QString(const QString& title, const QString& filter)>;

    // Without a dialog, the desktop's file dialog is shown.
    explicit FileSelectorPlugin(engine::BinaryMessenger* messenger, Dialog dialog = {});
    ~FileSelectorPlugin() override;

  private:
    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_channel;
    Dialog m_dialog;
};

void registerFileSelectorPlugin(engine::PluginRegistrar* registrar);

// The desktop's file dialog for one existing file, over `parent` and opening in `folder` (the last one used
// when empty). Where Qt draws the dialog itself, it takes most of the window and its columns read whole:
// the names take the room the others leave.
QFileDialog* makeFileDialog(QWidget* parent, const QString& title, const QString& filter,
                            const QString& folder = QString());

}  // namespace platform::plugins
