/*
 * Native half of the printing channel: handle accepts only printPdf, checks that the path names an
 * existing PDF, then passes it to a replaceable printer or, when none is set, to systemPrint. The
 * answer is whether the job was handed over, not whether it printed.
 */
#include "platform/plugins/printing/printing_plugin.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/plugins/common/channel_arguments.h"

namespace platform::plugins {

namespace {

bool systemPrint(const QString& path, const QString& title) {
    const QString spooler = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (!spooler.isEmpty()) {
        QStringList arguments;
        if (!title.isEmpty())
            arguments << QStringLiteral("-t") << title;
        // The "--" ends the options, so a path beginning with a dash is still read as the file.
        arguments << QStringLiteral("--") << path;
        // startDetached answers only whether lp started; the job's own outcome is never seen.
        return QProcess::startDetached(spooler, arguments);
    }
    // Without lp the PDF is opened with the desktop's default handler, leaving the printing to the
    // user.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

PrintingPlugin::SystemPrinter& printer() {
    static PrintingPlugin::SystemPrinter current;
    return current;
}

bool isPdfFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.isFile())
        return false;
    QFile file(path);
    // A PDF file starts with the bytes %PDF-, so the first five bytes decide; an unreadable or
    // shorter file fails.
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

}  // namespace

PrintingPlugin::PrintingPlugin(engine::BinaryMessenger* messenger) : m_channel(messenger, kPrintingChannel) {
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(call, std::move(result));
        });
}

PrintingPlugin::~PrintingPlugin() {
    m_channel.setMethodCallHandler(nullptr);
}

void PrintingPlugin::setSystemPrinter(SystemPrinter replacement) {
    printer() = std::move(replacement);
}

void PrintingPlugin::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method != "printPdf") {
        result->notImplemented(call.method);
        return;
    }
    const QString path = textArgument(call.arguments, "path");
    if (!isPdfFile(path)) {
        result->error("not-a-pdf", "only an existing PDF file given by its absolute path is printed");
        return;
    }
    const QString title = textArgument(call.arguments, "title");
    const bool taken = printer() ? printer()(path, title) : systemPrint(path, title);
    result->success(engine::EncodableValue(taken));
}

void registerPrintingPlugin(engine::PluginRegistrar* registrar) {
    registrar->addPlugin(std::make_unique<PrintingPlugin>(registrar->messenger()));
}

}  // namespace platform::plugins
