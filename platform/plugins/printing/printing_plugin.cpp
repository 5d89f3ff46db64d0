#include "platform/plugins/printing/printing_plugin.h"

#include "platform/plugins/common/unavailable_channel.h"

namespace platform::plugins {

void registerPrintingPlugin(engine::PluginRegistrar* registrar) {
    registerUnavailableChannel(registrar, kPrintingChannel, "Printing");
}

}  // namespace platform::plugins
