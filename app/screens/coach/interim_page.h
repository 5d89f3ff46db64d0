#pragma once
// A plain page that stands where a screen still to come will open: a top bar with a title and a back
// button over one sentence. The doors of the dashboard open it until their screens exist.

#include <QString>

class QWidget;

namespace torvel {

// `textKey` is the translation key of the sentence; the title is shown as given.
QWidget* makeInterimPage(const QString& objectName, const QString& title, const QString& textKey);

}  // namespace torvel
