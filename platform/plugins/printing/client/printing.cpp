/*
 * Client half of the printing channel: printPdf sends the file's absolute path and the job title
 * to the native half and reads back a boolean.
 */
#include "platform/plugins/printing/client/printing.h"

#include <QFileInfo>

#include "platform/engine/async_method_call.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/printing/printing_plugin.h"

namespace platform::plugins {

namespace {

const std::string kPrintPdf = "printPdf";

engine::EncodableValue printArguments(const QString& path, const QString& title) {
    // The native half accepts only absolute paths, so a relative one is resolved against the
    // current working directory here; an empty path stays empty and is refused there as not-a-pdf.
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    return engine::EncodableValue(
        engine::EncodableMap{{engine::EncodableValue("path"), engine::EncodableValue(absolute.toStdString())},
                             {engine::EncodableValue("title"), engine::EncodableValue(title.toStdString())}});
}

}  // namespace

QCoro::Task<bool> Printing::printPdf(QString path, QString title) {
    engine::MethodChannel channel(moduleMessenger(), kPrintingChannel);
    engine::EncodableValue arguments = printArguments(path, title);
    const engine::EncodableValue answer =
        co_await engine::callMethod(channel, kPrintPdf, std::move(arguments));
    co_return answer.is<bool>() && answer.as<bool>();
}

}  // namespace platform::plugins
