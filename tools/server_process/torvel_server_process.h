#pragma once
// A real network's server (`korvane-cloud serve`) in a process of its own on 127.0.0.1, in front of a
// project database of a PostgreSQL server, set up as the operator sets it up: `korvane-cloud server init`
// makes the super administrator and opens the server role's login with a password kept in a file, a
// throwaway certificate authority signs the server's certificate, and the server listens on a free port.
// The process is stopped when the object goes, whatever happened (and dies with the program that started
// it). The tests and the benchmarks both run their servers through it.

#include <map>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "platform/cloud/accounts/password_hash.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/settings/installation_settings.h"

namespace torvel::serverprocess {

// In a child process after fork(): runs `arguments` (the program's path first) in its place, or ends the
// child with 127.
[[noreturn]] void execInChild(const std::vector<std::string>& arguments);

struct TorvelServerOptions {
    std::size_t poolSize = 4;
    // The network's own settings the server hands to desktops (superAdminEmail, supportPhone, ...).
    std::map<std::string, std::string> settings;
    // False: the network is set up (the super administrator, the server role's login, the certificate) but
    // no process is started, for a test that runs the server in its own process (start() starts it).
    bool serve = true;
    // What the server's password hashes cost: this process's own (see setPasswordHashCost).
    platform::cloud::PasswordHashCost passwordHashCost = platform::cloud::passwordHashCost();
    // More options of `korvane-cloud serve` ("--idle-connection-seconds", "30", ...).
    std::vector<std::string> arguments;
};

class TorvelServerProcess {
  public:
    // Sets the database `database` of the PostgreSQL server whose superuser (on its maintenance database)
    // is `superuser` up with the super administrator `adminEmail` / `adminPassword` (the database is made
    // when missing) and starts the server. Throws std::runtime_error when a step fails or the server does
    // not come up.
    TorvelServerProcess(const platform::cloud::PgParameters& superuser, const std::string& database,
                        const std::string& adminEmail, const std::string& adminPassword,
                        TorvelServerOptions options = {});
    ~TorvelServerProcess();
    TorvelServerProcess(const TorvelServerProcess&) = delete;
    TorvelServerProcess& operator=(const TorvelServerProcess&) = delete;

    // What a desktop's settings name: 127.0.0.1, the port, the CA file.
    platform::cloud::ServerAddress address() const;
    // Points a desktop's settings at this server, as the README's set-up does (backend.kind "shared",
    // backend.host, backend.port, backend.caFile).
    void configureDesktop(platform::InstallationSettings& settings) const;
    int port() const { return m_port; }
    // The server's own role on the project's database, password included, as `korvane-cloud serve` logs in.
    platform::cloud::PgParameters serverRole() const;
    int pid() const { return m_pid; }
    // The server's certificate and private key (PEM), signed by the CA of address().
    std::string certificateFile() const;
    std::string keyFile() const;

    // Sends SIGTERM and waits for the process; returns its exit status (-1 when it had to be killed).
    int terminate();
    // SIGKILL, as a crash would.
    void kill();
    // The network's own settings the server hands to desktops from its next start() on.
    void setSettings(const std::map<std::string, std::string>& settings);
    // Starts the server again on the same port (after terminate() or kill()).
    void start();

  private:
    void waitUntilListening(int outputFd);

    QTemporaryDir m_folder;
    std::string m_database;
    std::string m_databaseConninfo;
    std::size_t m_poolSize;
    platform::cloud::PasswordHashCost m_passwordHashCost;
    std::vector<std::string> m_arguments;
    int m_port = 0;
    int m_pid = -1;
};

}  // namespace torvel::serverprocess
