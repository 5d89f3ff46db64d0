#pragma once
// Picking a picture from the computer: asks for the photos permission first (pointing to the settings
// when it was refused for good), then opens a file dialog for images.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

class QWidget;

namespace torvel {

// The file dialog's filter for pictures, named in the user's language.
QString imageFileFilter();

// The picked file, or an empty text when the user cancelled or the permission was refused.
QCoro::Task<QString> pickImageFile(QWidget* parent, QString title);

// Tests answer in place of the file dialog; an empty function restores it.
using ImagePicker = std::function<QString(QWidget* parent)>;
void setImagePickerForTesting(ImagePicker picker);

}  // namespace torvel
