#pragma once
// korvane-cloud server: sets up and updates the shared backend's database on a PostgreSQL 15 server.
//
//   korvane-cloud server init --superuser "<conninfo>" [--database NAME] --admin-email E
//       creates the database and its schema, and the first super administrator (password from the
//       terminal, unechoed, or --password-stdin); run again, it changes nothing and says so
//   korvane-cloud server migrate --superuser "<conninfo>" [--database NAME]
//       applies the schema changes the database lacks
//   korvane-cloud server add-player --superuser "<conninfo>" [--database NAME] --email COACH --coach TRAINER
//       makes the coach COACH also the player of TRAINER, a coach of the same gym (his player document,
//       which a staff account reads as his own only when the gym's owner, the administrator or the operator
//       made it); run again, it changes nothing
//
// Both take --server-password-file FILE to let the network's server (`korvane-cloud serve`) log in as the
// role "<NAME>_server" with the first line of FILE as its password ("-": a line of standard input, after
// the administrator's password when init asks for one). The password never goes on the command line.
//
// The database is NAME, else the setting backend.database, else "torvel".

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/settings/installation_settings.h"

// `arguments` follow "server"; `settings` are the installation's, when they could be read. Returns the
// exit status.
int serverCommand(const QStringList& arguments, bool passwordFromStdin,
                  const std::optional<platform::InstallationSettings>& settings);
