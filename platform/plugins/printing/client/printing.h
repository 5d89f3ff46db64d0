#pragma once
// The module's printing: hands a PDF file it wrote to the printing plug-in's native half, which gives it
// to the system's printing.

#include <qcoro/qcorotask.h>
#include <QString>

namespace platform::plugins {

class Printing {
  public:
    // Prints the PDF file at `path` under the job title `title`. Answers whether the system took it;
    // a file that is missing or not a PDF throws engine::PlatformError ("not-a-pdf").
    static QCoro::Task<bool> printPdf(QString path, QString title);
};

}  // namespace platform::plugins
