#pragma once
// korvane-cloud serve: the network's server, which desktops reach over gRPC and TLS.
//
//   korvane-cloud serve --database "<conninfo>" --certificate FILE --key FILE
//                       [--listen HOST:PORT] [--pool-size N] [--password-file FILE] [--settings FILE]
//                       [--handshake-timeout-seconds N] [--idle-connection-seconds N] ...
//
// --database names the project's database and how to reach it (host, port, dbname, sslmode, sslrootcert)
// as libpq reads it, WITHOUT a password: the server's role ("<database>_server" unless the conninfo names
// a user) takes its password from the file --password-file names (its first line), else from the
// environment variable TORVEL_SERVER_PASSWORD, never from the command line, where every user of the machine
// sees it. `korvane-cloud server init` / `server migrate` set that password. The network's own settings
// (superAdminEmail, messaging.clickAction, supportPhone, web addresses) come from the installation's
// settings, or from the JSON file --settings names.
//
// --listen defaults to 0.0.0.0:7443; with port 0 a free port is picked. Once listening it prints
// "listening on <port>" on standard output. SIGTERM and SIGINT stop it: calls in flight get ten seconds
// to finish; the rest fail "unavailable". It raises its limit of open files to the hard limit: each
// desktop's connection holds one. A connection that has not finished its handshake after
// --handshake-timeout-seconds (20), or has carried no call for --idle-connection-seconds (300), is closed.

#include <QStringList>
#include <optional>

#include "platform/settings/installation_settings.h"

int serveCommand(const QStringList& arguments, const std::optional<platform::InstallationSettings>& settings);
