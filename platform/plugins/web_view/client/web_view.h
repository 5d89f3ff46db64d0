#pragma once
// The module's web view: shows a web page through the web view plug-in's native half, which opens it in
// the system's browser (no browser engine is embedded in this build).

#include <qcoro/qcorotask.h>
#include <QUrl>

namespace platform::plugins {

class WebView {
  public:
    // Shows the page; answers whether it was opened. Only http and https addresses with a host are.
    static QCoro::Task<bool> open(QUrl url);
};

}  // namespace platform::plugins
