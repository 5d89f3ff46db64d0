#pragma once
// The module's file selection: asks the desktop's file dialog (through the file selector's native half) for
// one file. Only files picked this way, or files in the program's own folders, may be uploaded with
// StorageReference::putFile.

#include <qcoro/qcorotask.h>
#include <QString>

namespace platform::plugins {

class FileSelector {
  public:
    // The picked file, or an empty text when the user cancelled. `filter` as Qt writes it:
    // "Images (*.png *.jpg)".
    static QCoro::Task<QString> openFile(QString title, QString filter);
};

}  // namespace platform::plugins
