/*
 * Parses the "serve" command's "--flag value" pairs into server options, then runs the gRPC server
 * until a stop signal arrives. The conninfo must carry no password; one comes from a file or the
 * environment and is added to the parameters only after that check. Number flags go through one
 * range-checking lambda that throws BackendError, which the single catch turns into exit status 1.
 * SIGTERM and SIGINT are blocked before the server starts, and one thread waits for them, calls
 * stop with a ten-second grace, and so lets wait return and the command exit 0.
 */
#include "tools/korvane-cloud/serve_command.h"

#include <pthread.h>
#include <sys/resource.h>
#include <csignal>

#include <QFile>

#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/cloud/accounts/password_hash.h"
#include "platform/cloud/server/torvel_server.h"
#include "platform/cloud/server/db/schema_migrations.h"

using namespace platform::cloud;

namespace {

// Read only when no --password-file is given; both error messages name it, so an operator learns
// where the password may come from.
constexpr const char* kPasswordVariable = "TORVEL_SERVER_PASSWORD";
// Handed to server.stop once a signal arrives: calls still running get this long before they are
// failed.
constexpr auto kStopGrace = std::chrono::seconds(10);

// Status 2 marks wrong arguments, kept apart from status 1, which serveFail returns for every
// other failure.
int serveUsage() {
    std::cerr
        << "usage: korvane-cloud serve --database \"<conninfo without password>\" --certificate FILE "
           "--key FILE [--listen HOST:PORT] [--pool-size N] [--password-file FILE] [--settings FILE]\n"
           "       [--uploads-folder DIR] [--uploads-per-user N] [--upload-idle-seconds N]\n"
           "       [--files-per-gym-gib N] [--handshake-timeout-seconds N] [--idle-connection-seconds N]\n"
           "       [--password-hash-passes N] [--password-hash-memory-kib N]\n";
    return 2;
}

int serveFail(const std::string& message) {
    std::cerr << "korvane-cloud serve: " << message << std::endl;
    return 1;
}

// The server role's password: the first line of `file`, else the environment's; empty when neither.
std::string serverPassword(const QString& file) {
    if (!file.isEmpty()) {
        QFile source(file);
        // An unreadable file is an error, not a fall-back to the environment variable: the
        // BackendError reaches serveCommand's catch and gives status 1.
        if (!source.open(QIODevice::ReadOnly))
            throw BackendError("invalid-argument", "cannot read the password file " + file.toStdString());
        // Only the first line counts, trimmed of surrounding whitespace; an empty file yields an
        // empty password, which serveCommand then refuses.
        return source.readLine().trimmed().toStdString();
    }
    const char* variable = std::getenv(kPasswordVariable);
    return variable ? std::string(variable) : std::string();
}

// Each desktop's connection holds a descriptor: the soft limit a service gets (often 1,024) would turn
// desktops away long before the machine runs short. The hard limit is the operator's to set (LimitNOFILE=).
void raiseDescriptorLimit() {
    rlimit limit{};
    // Nothing to do when the query fails or the soft limit already equals the hard one.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // A refusal only warns: the server still starts, with the lower limit.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        std::cerr << "korvane-cloud serve: cannot raise the limit of open files to " << limit.rlim_max
                  << std::endl;
}

}  // namespace

int serveCommand(const QStringList& arguments,
                 const std::optional<platform::InstallationSettings>& settings) {
    static const QStringList known = {"--database",
                                      "--certificate",
                                      "--key",
                                      "--listen",
                                      "--pool-size",
                                      "--password-file",
                                      "--settings",
                                      "--uploads-folder",
                                      "--uploads-per-user",
                                      "--upload-idle-seconds",
                                      "--files-per-gym-gib",
                                      "--handshake-timeout-seconds",
                                      "--idle-connection-seconds",
                                      "--password-hash-passes",
                                      "--password-hash-memory-kib"};
    std::map<QString, QString> given;
    // Arguments are taken in pairs: an unknown flag, or a flag with no value after it, gives
    // usage; a repeated flag keeps its last value, so "--listen a --listen b" listens on b.
    for (int i = 0; i < arguments.size(); i += 2) {
        if (!known.contains(arguments[i]) || i + 1 >= arguments.size())
            return serveUsage();
        given[arguments[i]] = arguments[i + 1];
    }
    // Only these three have no default; every other option keeps the value TorvelServerOptions
    // starts with.
    for (const char* required : {"--database", "--certificate", "--key"}) {
        if (!given.contains(QLatin1String(required)))
            return serveUsage();
    }

    // Signals go to the thread that waits for them below, never to gRPC's threads: block them before any
    // of those starts, so that they inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Whoever started the server may stop reading its output; that is no reason to stop serving.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        server::TorvelServerOptions options;
        PgParameters database = parsePgConninfo(given.at("--database").toStdString());
        // A password inside the conninfo is refused outright rather than used or overridden.
        if (!pgParameter(database, "password").empty())
            return serveFail("the conninfo holds a password: give it with --password-file or " +
                             std::string(kPasswordVariable) + " instead");
        const std::string name = pgParameter(database, "dbname");
        if (name.empty())
            return serveFail("the conninfo names no database (dbname=...)");
        checkDatabaseName(name);
        // With no user named, the role is derived from the database name with projectRole and
        // "server".
        if (pgParameter(database, "user").empty())
            database = withPgParameter(database, "user", projectRole(name, "server"));
        const std::string password =
            serverPassword(given.contains("--password-file") ? given.at("--password-file") : QString());
        if (password.empty())
            return serveFail("no password for the server's role: give --password-file or set " +
                             std::string(kPasswordVariable));
        // The password joins the parameters only here, after the conninfo was checked to hold
        // none.
        options.database = withPgParameter(database, "password", password);
        options.certificateFile = given.at("--certificate").toStdString();
        options.keyFile = given.at("--key").toStdString();
        if (given.contains("--listen"))
            options.listenAddress = given.at("--listen").toStdString();
        // A number flag from 1 to `highest`, when given.
        const auto number = [&given](const char* flag, int highest) -> std::optional<int> {
            if (!given.contains(QLatin1String(flag)))
                return std::nullopt;
            bool numeric = false;
            // toInt fails on text that is not a whole number or does not fit an int; with
            // "--pool-size", "abc" and "0" throw, 1000 is taken and 1001 throws.
            const int value = given.at(QLatin1String(flag)).toInt(&numeric);
            if (!numeric || value < 1 || value > highest)
                throw BackendError("invalid-argument",
                                   std::string(flag) + " is a number from 1 to " + std::to_string(highest));
            return value;
        };
        if (const auto size = number("--pool-size", 1000))
            options.pool.size = static_cast<std::size_t>(*size);
        if (const auto uploads = number("--uploads-per-user", 100))
            options.uploadsPerUser = static_cast<std::size_t>(*uploads);
        if (const auto seconds = number("--upload-idle-seconds", 3600))
            options.uploadIdleTimeout = std::chrono::seconds(*seconds);
        if (const auto gib = number("--files-per-gym-gib", 1024 * 1024))
            options.maxStoredBytesPerGym = static_cast<long long>(*gib) * 1024 * 1024 * 1024;
        if (const auto seconds = number("--handshake-timeout-seconds", 3600))
            options.handshakeTimeout = std::chrono::seconds(*seconds);
        if (const auto seconds = number("--idle-connection-seconds", 24 * 3600))
            options.idleConnectionTimeout = std::chrono::seconds(*seconds);
        // What a new password's hash costs: the default unless given (one pass and 8 KiB at least).
        PasswordHashCost hashCost = defaultPasswordHashCost();
        if (const auto passes = number("--password-hash-passes", 1000))
            hashCost.passes = static_cast<unsigned long long>(*passes);
        if (const auto kib = number("--password-hash-memory-kib", 4 * 1024 * 1024))
            hashCost.memoryBytes = static_cast<std::size_t>(*kib) * 1024;
        // Applied before the server is built, so the cost is set when the first request arrives.
        setPasswordHashCost(hashCost);
        if (given.contains("--uploads-folder"))
            options.uploadsFolder = given.at("--uploads-folder").toStdString();
        // A --settings file takes precedence over the installation's settings; when neither is
        // there, the configuration keeps its default.
        if (given.contains("--settings")) {
            QString error;
            auto loaded = platform::InstallationSettings::load(QString(), given.at("--settings"), &error);
            if (!loaded)
                return serveFail(error.toStdString());
            options.configuration = *loaded;
        } else if (settings) {
            options.configuration = *settings;
        }

        raiseDescriptorLimit();
        server::TorvelServer server(std::move(options));
        server.start();
        // The port is asked of the running server, so with port 0 this prints the port that was
        // picked.
        std::cout << "listening on " << server.port() << std::endl;
        // The thread holds the server by reference; it is joined before the server leaves scope,
        // so the reference never outlives it.
        std::thread stopper([&server, stopSignals] {
            int received = 0;
            sigwait(&stopSignals, &received);
            server.stop(kStopGrace);
        });
        server.wait();
        stopper.join();
        std::cout << "stopped" << std::endl;
        return 0;
    } catch (const BackendError& error) {
        return serveFail(error.code() + ": " + error.message());
    }
}
