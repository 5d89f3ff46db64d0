/*
 * Registers a plug-in whose handler fails every call with kUnavailableCode and a message naming
 * the plug-in and the called method, for channels with no native half in this build.
 */
#include "platform/plugins/common/unavailable_channel.h"

#include "platform/engine/method_channel.h"

namespace platform::plugins {

namespace {

class UnavailablePlugin : public engine::Plugin {
  public:
    UnavailablePlugin(engine::BinaryMessenger* messenger, const std::string& channel,
                      const std::string& displayName)
        : m_channel(messenger, channel) {
        // displayName is captured by value, so the message does not depend on the constructor's
        // arguments living on.
        m_channel.setMethodCallHandler([displayName](const engine::MethodCall& call,
                                                     std::unique_ptr<engine::MethodResult> result) {
            result->error(kUnavailableCode,
                          displayName + " is not available in this build (method \"" + call.method + "\")");
        });
    }
    // Clearing the handler stops the channel from answering once the plug-in goes.
    ~UnavailablePlugin() override { m_channel.setMethodCallHandler(nullptr); }

  private:
    engine::MethodChannel m_channel;
};

}  // namespace

void registerUnavailableChannel(engine::PluginRegistrar* registrar, const std::string& channel,
                                const std::string& displayName) {
    registrar->addPlugin(std::make_unique<UnavailablePlugin>(registrar->messenger(), channel, displayName));
}

}  // namespace platform::plugins
