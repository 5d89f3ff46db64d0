#pragma once
// A messenger whose host side holds the URL launcher's native half, set as the module's messenger while
// it lives: for tests of code that opens files or addresses and needs no other plug-in.

#include "platform/engine/binary_messenger.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/url_launcher/url_launcher_plugin.h"

namespace torvel::testing {

class UrlLauncherChannel {
  public:
    UrlLauncherChannel() : m_plugin(&m_messenger.hostSide()) {
        platform::plugins::setModuleMessenger(&m_messenger.moduleSide());
    }
    ~UrlLauncherChannel() { platform::plugins::setModuleMessenger(nullptr); }

  private:
    platform::engine::Messenger m_messenger;
    platform::plugins::UrlLauncherPlugin m_plugin;
};

}  // namespace torvel::testing
