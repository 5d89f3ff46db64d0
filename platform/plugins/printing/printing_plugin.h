#pragma once
// Printing: the native half the host registers. It prints a PDF file the module wrote by handing it to
// the system: the desktop's print spooler ("lp") when there is one, otherwise the default PDF
// application, where the user prints it. Only an existing file that starts as a PDF is handed over.
//
// Methods on kPrintingChannel:
//   printPdf {path, title} -> bool      whether the system took the file

#include <QString>
#include <functional>

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

namespace platform::plugins {

constexpr const char* kPrintingChannel = "torvel/printing";
constexpr const char* kPrintingPluginName = "PrintingPlugin";

class PrintingPlugin : public engine::Plugin {
  public:
    // Hands an absolute path of a PDF file to the system under a job title; answers whether it took it.
    using SystemPrinter = std::function<bool(const QString& path, const QString& title)>;

    explicit PrintingPlugin(engine::BinaryMessenger* messenger);
    ~PrintingPlugin() override;

    // Replaces the system's hand-off, so tests print nothing for real; an empty one puts it back.
    static void setSystemPrinter(SystemPrinter printer);

  private:
    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_channel;
};

void registerPrintingPlugin(engine::PluginRegistrar* registrar);

}  // namespace platform::plugins
