#pragma once
// `korvane-cloud relay`: the push relay of the shared backend, a server process and the only holder of the
// messaging service's credential. It sends the requests the programs queue on the server and records the
// outcome of each.
//
//   korvane-cloud relay --server "<conninfo>" [--credential <file>] [--messaging-address <url>]
//                       [--project-id <id>] [--once]
//
// The login of --server must be a member of the project's "<database>_relay" role; its password may also
// come from libpq's password file or PGPASSWORD. Options left out are read from the settings file
// (messaging.credentialPath, messaging.baseAddress, messaging.projectId). --once sends what is queued and
// exits; otherwise the relay waits for new requests until SIGTERM or SIGINT.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "platform/settings/installation_settings.h"

using SettingsLoader = std::function<std::optional<platform::InstallationSettings>(QString* error)>;

// The exit status: 0 after a clean stop, 1 on an error, 2 for wrong arguments.
int relayCommand(const QStringList& arguments, const SettingsLoader& loadSettings);
