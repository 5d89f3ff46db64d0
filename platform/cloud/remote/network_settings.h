#pragma once
// The network's own settings, which a desktop takes from its server once it connects, so that it needs only
// the server's address and CA: the super administrator's e-mail, the push click action, the support phone
// and the web addresses, by the installation settings' names ("superAdminEmail", "messaging.clickAction",
// ...). They take the place of the same keys in the desktop's own settings.

#include <QMap>
#include <QString>

#include "platform/cloud/remote/server_channel.h"
#include "platform/settings/installation_settings.h"

namespace platform::cloud {

// Asks the network's servers in turn until one answers (no session needed), waiting at most `deadline` for
// each. Throws BackendError("network-request-failed") when none is within reach.
QMap<QString, QString> fetchNetworkSettings(
    const ServerChannel& channel, std::chrono::milliseconds deadline = ServerChannel::kCallDeadline);
// `settings` with the server's values of the network's keys in place of its own.
InstallationSettings withNetworkSettings(InstallationSettings settings,
                                         const QMap<QString, QString>& network);

}  // namespace platform::cloud
