#include "platform/cloud/server/torvel_server.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/security/server_credentials.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/cloud/server/accounts_service.h"
#include "platform/cloud/server/documents_service.h"
#include "platform/cloud/server/files_service.h"
#include "platform/cloud/server/live_service.h"
#include "platform/cloud/server/network_service.h"
#include "platform/cloud/server/push_service.h"
#include "platform/cloud/server/session_store.h"
#include "platform/cloud/server/user_call_limit.h"
#include "platform/cloud/server/db/schema_migrations.h"

namespace platform::cloud::server {

namespace {

// Desktops ping every 30 s while idle (server_channel.cpp); the server pings a connection silent for a
// minute and drops it when no answer comes within 20 s.
constexpr int kKeepaliveMs = 60'000;
constexpr int kKeepaliveTimeoutMs = 20'000;
constexpr int kShortestPingIntervalMs = 10'000;
// HTTP/2 streams one connection may hold open: a desktop's live stream, its calls and uploads.
constexpr int kStreamsPerConnection = 100;

int milliseconds(std::chrono::milliseconds duration) {
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(duration.count(), 1, INT_MAX));
}

std::string readPem(const std::string& path, const char* what) {
    QFile file(QString::fromStdString(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly))
        throw BackendError("invalid-argument", std::string("cannot read the ") + what + " file " + path);
    return file.readAll().toStdString();
}

// The uploads' staging folder: a folder of its own, readable by the server's user alone, under the one the
// operator named (or the system's temporary folder), so that no other user of the machine reads an upload
// on its way in.
std::unique_ptr<QTemporaryDir> makeStagingFolder(const std::string& parent) {
    const QString base = parent.empty() ? QDir::tempPath() : QString::fromStdString(parent);
    auto folder = std::make_unique<QTemporaryDir>(QDir(base).filePath("korvane-uploads-XXXXXX"));
    if (!folder->isValid() ||
        !QFile::setPermissions(folder->path(),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw BackendError("invalid-argument",
                           "cannot make a private folder for uploads in " + base.toStdString());
    return folder;
}

FilesServiceOptions filesOptions(const TorvelServerOptions& options, const QTemporaryDir& staging,
                                 UserCallLimit& callLimit) {
    return {.maxObjectBytes = options.maxFileBytes,
            .uploadsPerUser = options.uploadsPerUser,
            .uploadsInFlight = options.uploadsInFlight,
            .uploadIdleTimeout = options.uploadIdleTimeout,
            .stagingFolder = staging.path(),
            .callLimit = &callLimit};
}

}  // namespace

struct TorvelServer::Impl {
    explicit Impl(TorvelServerOptions given)
        : options(std::move(given)),
          pool(options.database, options.pool),
          sessions(pool, options.sessionCacheFor),
          callLimit(options.callsPerUser, {options.callsPerSecondPerUser, options.callBurstPerUser}),
          accounts(pool, sessions, callLimit),
          network(pool, options.configuration),
          documents(pool, sessions, {.maxDocumentBytes = options.maxDocumentBytes, .callLimit = &callLimit}),
          live(pool, sessions,
               {.maxStreamsPerUser = options.streamsPerUser,
                .standingCheckEvery = options.standingCheckEvery,
                // Whichever server or operator ended a session or changed where an account stands, this
                // server forgets what it remembered of it at once.
                .onAccountChanged =
                    [this](const std::string& userRole) {
                        if (userRole == "*")
                            sessions.forgetAll();
                        else
                            sessions.forgetAccount(userRole);
                    }}),
          staging(makeStagingFolder(options.uploadsFolder)),
          files(pool, sessions, filesOptions(options, *staging, callLimit)),
          push(pool, sessions, &callLimit) {}

    TorvelServerOptions options;
    ConnectionPool pool;
    SessionStore sessions;
    UserCallLimit callLimit;
    AccountsService accounts;
    NetworkService network;
    DocumentsService documents;
    LiveService live;
    std::unique_ptr<QTemporaryDir> staging;
    FilesService files;
    PushService push;

    std::unique_ptr<grpc::Server> server;
    int port = 0;
    std::mutex stopping;

    // Every service of the protocol the server answers.
    void registerServices(grpc::ServerBuilder& builder) {
        builder.RegisterService(&accounts);
        builder.RegisterService(&network);
        builder.RegisterService(&documents.service());
        builder.RegisterService(live.service());
        builder.RegisterService(&files);
        builder.RegisterService(&push);
    }
};

TorvelServer::TorvelServer(TorvelServerOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options))) {}

TorvelServer::~TorvelServer() {
    stop(std::chrono::milliseconds(0));
}

void TorvelServer::start() {
    Impl& impl = *m_impl;
    grpc::SslServerCredentialsOptions tls(GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE);
    tls.pem_key_cert_pairs.push_back(
        {readPem(impl.options.keyFile, "private key"), readPem(impl.options.certificateFile, "certificate")});
    // The server's role must be able to log in, on a database of the schema this server was built for,
    // before any desktop is told the server is up.
    impl.pool.asServer([&impl](PgConnection& connection) {
        connection.exec("SELECT public.server_super_email()");
        checkSchemaIsCurrent(connection);
        connection.exec("SELECT public.server_set_file_total_limit($1)",
                        {std::to_string(impl.options.maxStoredBytesPerGym)});
    });

    grpc::ServerBuilder builder;
    // gRPC's TLS server accepts TLS 1.2 and 1.3 only.
    builder.AddListeningPort(impl.options.listenAddress, grpc::SslServerCredentials(tls), &impl.port);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, kKeepaliveMs);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, kKeepaliveTimeoutMs);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS,
                               kShortestPingIntervalMs);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, kStreamsPerConnection);
    // Connections that carry nothing: one that never finishes its handshake (gRPC's own wait is two minutes),
    // and one that holds no call, are closed.
    builder.AddChannelArgument(GRPC_ARG_SERVER_HANDSHAKE_TIMEOUT_MS,
                               milliseconds(impl.options.handshakeTimeout));
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_IDLE_MS,
                               milliseconds(impl.options.idleConnectionTimeout));
    builder.SetMaxReceiveMessageSize(static_cast<int>(impl.options.maxMessageBytes));
    builder.SetMaxSendMessageSize(static_cast<int>(impl.options.maxMessageBytes));
    impl.registerServices(builder);
    impl.server = builder.BuildAndStart();
    if (!impl.server || impl.port == 0) {
        impl.server.reset();
        throw BackendError("invalid-argument", "cannot listen on " + impl.options.listenAddress);
    }
}

int TorvelServer::port() const {
    return m_impl->port;
}

void TorvelServer::wait() {
    if (m_impl->server)
        m_impl->server->Wait();
}

void TorvelServer::stop(std::chrono::milliseconds grace) {
    std::lock_guard lock(m_impl->stopping);
    if (!m_impl->server)
        return;
    // A live stream never ends by itself: the shutdown below would wait for it forever.
    m_impl->live.stop();
    m_impl->server->Shutdown(std::chrono::system_clock::now() + grace);
}

ConnectionPool& TorvelServer::pool() {
    return m_impl->pool;
}

SessionStore& TorvelServer::sessions() {
    return m_impl->sessions;
}

UserCallLimit& TorvelServer::callLimit() {
    return m_impl->callLimit;
}

ChangeFanout& TorvelServer::liveFanout() {
    return m_impl->live.fanout();
}

std::string TorvelServer::stagingFolder() const {
    return m_impl->staging->path().toStdString();
}

}  // namespace platform::cloud::server
