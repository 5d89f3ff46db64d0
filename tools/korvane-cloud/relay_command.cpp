#include "tools/korvane-cloud/relay_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "platform/cloud/push/push_relay.h"
#include "platform/cloud/push/service_account.h"
#include "platform/cloud/server/db/pg_connection.h"

namespace {

using platform::cloud::PgConnection;
using platform::cloud::PgError;
using platform::cloud::PushError;
using platform::cloud::PushRelay;
using platform::cloud::PushRelayConfig;
using platform::cloud::SendOperation;

// Also without a notification, the queue is looked at this often: one lost while the connection was down,
// or a request another relay gave back when it stopped, waits no longer than this.
constexpr int kIdleCheckMilliseconds = 30000;
constexpr int kLongestReconnectSeconds = 30;

int relayUsage() {
    std::cerr << "usage: korvane-cloud relay --server <conninfo> [--credential <file>] "
                 "[--messaging-address <url>] [--project-id <id>] [--once]\n";
    return 2;
}

int relayFail(const std::string& message) {
    std::cerr << "korvane-cloud relay: " << message << std::endl;
    return 1;
}

// SIGTERM and SIGINT end the wait for requests: the handler only writes to this pipe, which the wait polls.
int g_stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_stopPipe[1], &byte, 1);
    errno = saved;
}

bool installStopSignals() {
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;  // a send in progress goes on; the wait sees the pipe
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

bool stopRequested() {
    pollfd fd{g_stopPipe[0], POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

// Waits until the server notifies, a stop is asked for, or `milliseconds` pass; true unless stopping.
bool waitForWork(PgConnection& connection, int milliseconds) {
    // A request queued while the last statement ran was announced with its answer: it waits in the
    // connection, not on the socket.
    if (!connection.takeNotifications().empty())
        return !stopRequested();
    pollfd fds[2] = {{g_stopPipe[0], POLLIN, 0}, {connection.socket(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, milliseconds);
    if (ready < 0 && errno != EINTR)
        throw PgError("unavailable", "cannot wait for the server");
    if (fds[0].revents & POLLIN)
        return false;
    // Only that something arrived counts; every queued request is taken by its row, not by its id.
    connection.takeNotifications();
    return true;
}

class QueueRelay {
  public:
    QueueRelay(PgConnection& connection, PushRelayConfig config)
        : m_connection(connection), m_push(std::move(config)) {}

    // Sends queued requests one at a time until none is left or a stop is asked for; how many it sent.
    int drain() {
        int handled = 0;
        while (!stopRequested() && sendOne())
            ++handled;
        return handled;
    }

  private:
    // Takes a request no other relay holds, sends it and records the outcome, all in one transaction: while
    // one relay holds a request the others skip it, and one that dies half-way leaves it queued for the next
    // (which may then repeat the messages already sent: a message is rather sent twice than lost). Senders
    // are served in turn: the oldest request of the sender served longest ago goes first, so that one
    // sender's queue never holds up another's. False when none was queued.
    bool sendOne() {
        m_connection.exec("BEGIN");
        try {
            const auto row = m_connection.exec(
                "SELECT q.id, array_to_json(q.tokens), q.body FROM push_requests q WHERE q.state = 'queued' "
                "ORDER BY (SELECT max(s.sent_at) FROM push_requests s "
                "WHERE s.sender = q.sender AND s.state <> 'queued') NULLS FIRST, q.id "
                "LIMIT 1 FOR UPDATE OF q SKIP LOCKED");
            if (row.rows() == 0) {
                m_connection.exec("COMMIT");
                return false;
            }
            const std::string id(row.text(0, 0));
            SendOperation operation;
            for (const auto& token :
                 QJsonDocument::fromJson(QByteArray(row.text(0, 1).data(), row.text(0, 1).size())).array())
                operation.tokens.append(token.toString());
            operation.body = QByteArray(row.text(0, 2).data(), static_cast<qsizetype>(row.text(0, 2).size()));
            record(id, operation);
            m_connection.exec("COMMIT");
            return true;
        } catch (...) {
            try {
                m_connection.exec("ROLLBACK");
            } catch (const PgError&) {
            }
            throw;
        }
    }

    void record(const std::string& id, const SendOperation& operation) {
        QList<int> statuses;
        try {
            statuses = m_push.send(operation);
        } catch (const PushError& error) {
            // The request is not lost: it stays, failed, with the reason for its sender to see.
            m_connection.exec(
                "UPDATE push_requests SET state = 'failed', error = $2, sent_at = now() WHERE id = $1",
                {id, error.code() + ": " + error.message()});
            std::cout << "request " << id << ": failed (" << error.code() << ")" << std::endl;
            return;
        }
        std::string outcomes = "{";
        for (int i = 0; i < statuses.size(); ++i)
            outcomes += (i ? "," : "") + std::to_string(statuses[i]);
        outcomes += "}";
        m_connection.exec(
            "UPDATE push_requests SET state = 'sent', outcomes = $2::integer[], sent_at = now() WHERE id = "
            "$1",
            {id, outcomes});
        std::cout << "request " << id << ": sent, " << statuses.count(200) << " of " << statuses.size()
                  << " delivered" << std::endl;
    }

    PgConnection& m_connection;
    PushRelay m_push;
};

// Connects and listens; sends what is queued, then waits for more. Returns when a stop is asked for (or,
// with `once`, when the queue is empty); throws PgError when the server cannot be reached or refuses.
void serve(const platform::cloud::PgParameters& server, const PushRelayConfig& config, bool once,
           int& backoffSeconds) {
    auto connection = PgConnection::connect(server);
    backoffSeconds = 1;
    // Listening first: a request queued between the first look and the wait still wakes the relay.
    connection->exec("LISTEN push_requests");
    QueueRelay relay(*connection, config);
    std::cerr << "korvane-cloud relay: connected, sending queued push messages" << std::endl;
    for (;;) {
        relay.drain();
        if (once || stopRequested() || !waitForWork(*connection, kIdleCheckMilliseconds))
            return;
    }
}

}  // namespace

int relayCommand(const QStringList& arguments, const SettingsLoader& loadSettings) {
    QString conninfo;
    PushRelayConfig config;
    bool once = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (option == QStringLiteral("--once")) {
            once = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return relayUsage();
        const QString value = arguments[++i];
        if (option == QStringLiteral("--server"))
            conninfo = value;
        else if (option == QStringLiteral("--credential"))
            config.credentialPath = value;
        else if (option == QStringLiteral("--messaging-address"))
            config.messagingBaseAddress = value;
        else if (option == QStringLiteral("--project-id"))
            config.projectId = value;
        else
            return relayUsage();
    }
    if (conninfo.isEmpty())
        return relayUsage();
    if (config.credentialPath.isEmpty() || config.messagingBaseAddress.isEmpty() ||
        config.projectId.isEmpty()) {
        QString error;
        const auto settings = loadSettings(&error);
        if (!settings)
            return relayFail(error.toStdString());
        auto fill = [&](QString& value, const char* key) {
            if (value.isEmpty())
                value = settings->value(QString::fromLatin1(key));
        };
        fill(config.credentialPath, "messaging.credentialPath");
        fill(config.messagingBaseAddress, "messaging.baseAddress");
        fill(config.projectId, "messaging.projectId");
        if (config.credentialPath.isEmpty() || config.messagingBaseAddress.isEmpty() ||
            config.projectId.isEmpty())
            return relayFail(
                "the credential, the messaging address and the project id are needed: give --credential, "
                "--messaging-address and --project-id, or set messaging.credentialPath, "
                "messaging.baseAddress and messaging.projectId");
    }

    platform::cloud::PgParameters server;
    try {
        server = platform::cloud::parsePgConninfo(conninfo.toStdString());
        // A credential the relay cannot use would fail every request: refuse to start instead.
        platform::cloud::loadServiceAccount(config.credentialPath);
    } catch (const platform::cloud::BackendError& error) {
        return relayFail(error.code() + ": " + error.message());
    }
    if (std::none_of(server.begin(), server.end(),
                     [](const auto& p) { return p.first == "application_name"; }))
        server.emplace_back("application_name", "korvane-cloud relay");
    if (!installStopSignals())
        return relayFail("cannot watch for stop signals");

    int backoffSeconds = 1;
    for (;;) {
        try {
            serve(server, config, once, backoffSeconds);
            return 0;
        } catch (const PgError& error) {
            // With --once, or when the server refuses the login, waiting would not help.
            if (once || error.code() != "unavailable")
                return relayFail(error.code() + ": " + error.message());
            std::cerr << "korvane-cloud relay: " << error.message() << "; connecting again in "
                      << backoffSeconds << " s" << std::endl;
        }
        pollfd fd{g_stopPipe[0], POLLIN, 0};
        if (::poll(&fd, 1, backoffSeconds * 1000) > 0)
            return 0;
        backoffSeconds = std::min(backoffSeconds * 2, kLongestReconnectSeconds);
    }
}
