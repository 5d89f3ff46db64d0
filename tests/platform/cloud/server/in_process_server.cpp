/*
 * Runs the network's server inside the test process. The constructor has TorvelServerProcess
 * prepare the project database, server role and certificate without serving, builds TorvelServer
 * options from that setup and the pool and files options, and starts the server. desktop() makes
 * accounts down a chain (super makes owners, owners make coaches, coaches make players), then
 * signs each new account in and caches its client by lower-cased email. signedIn() and uidOf()
 * read that cache, and the destructor drops the cached clients before it stops the server.
 */
#include "tests/platform/cloud/server/in_process_server.h"

#include <grpcpp/grpcpp.h>

#include <stdexcept>

#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/change_fanout.h"

namespace servertest {

using namespace platform::cloud;
using namespace platform::cloud::server;

namespace {

// The one password every account made by desktop() is given and signs in with.
const QString kPasswordText = QString::fromLatin1(InProcessServer::kPassword);

TorvelServerOptions serverOptions(const testsupport::TorvelServerProcess& network, ConnectionPoolOptions pool,
                                  const FilesServiceOptions& files,
                                  const std::function<void(TorvelServerOptions&)>& adjust) {
    TorvelServerOptions options;
    // Port 0 lets the system pick a free port; port(), address() and channel() read the chosen one
    // back from the server.
    options.listenAddress = "127.0.0.1:0";
    options.certificateFile = network.certificateFile();
    options.keyFile = network.keyFile();
    options.database = network.serverRole();
    options.pool = pool;
    options.maxFileBytes = files.maxObjectBytes;
    options.uploadsPerUser = files.uploadsPerUser;
    options.uploadsInFlight = files.uploadsInFlight;
    options.uploadIdleTimeout = files.uploadIdleTimeout;
    options.uploadsFolder = files.stagingFolder.toStdString();
    // A frozen account's streams end within a test's patience.
    options.standingCheckEvery = std::chrono::milliseconds(200);
    // `adjust` runs after every other option is set, so it may override any of them, the standing
    // check included.
    if (adjust)
        adjust(options);
    return options;
}

// The network set up as the operator sets it up, its server left to this process.
testsupport::TorvelServerOptions setUpOnly() {
    testsupport::TorvelServerOptions options;
    // The helper process only prepares the database, role and certificate; the TorvelServer built
    // in this process does the serving.
    options.serve = false;
    return options;
}

}  // namespace

// m_network is built from m_project and m_server from m_network, which their declaration order
// allows.
InProcessServer::InProcessServer(ConnectionPoolOptions pool, FilesServiceOptions files,
                                 std::function<void(TorvelServerOptions&)> adjust)
    : m_network(m_project, kAdmin, kPassword, setUpOnly()),
      m_server(std::make_unique<TorvelServer>(serverOptions(m_network, pool, files, adjust))) {
    m_server->start();
}

InProcessServer::~InProcessServer() {
    // The cached clients go first, so their channels close before the server is given five seconds
    // to stop.
    m_signedIn.clear();
    m_server->stop(std::chrono::seconds(5));
}

int InProcessServer::port() const {
    return m_server->port();
}

ServerAddress InProcessServer::address() const {
    ServerAddress address = m_network.address();
    address.port = m_server->port();
    return address;
}

std::shared_ptr<grpc::Channel> InProcessServer::channel(int port) const {
    ServerAddress address = m_network.address();
    // 0 means the server's own port; any other port reaches whatever listens there, such as a
    // proxy in front of the server.
    address.port = port ? port : m_server->port();
    return ServerChannel(address).channel();
}

std::size_t InProcessServer::liveStreams() const {
    return m_server->liveFanout().openStreams();
}

RemoteAccounts& InProcessServer::desktop(const QString& email, const QString& kind, const QString& gym) {
    // A cached email returns its client whatever kind or gym is asked for now. The key is lower
    // case, so "A@x" and "a@x" share one entry.
    if (auto known = m_signedIn.find(email.toLower()); known != m_signedIn.end())
        return *known->second;
    const QString lowerGym = gym.toLower();
    if (kind == QLatin1String("super")) {
        if (email.compare(QLatin1String(kAdmin), Qt::CaseInsensitive) != 0)
            throw std::invalid_argument("the network's super administrator is " + std::string(kAdmin));
    } else if (kind == QLatin1String("owner")) {
        // The gym form: the owner's account, then the gym's document naming him.
        RemoteAccounts& admin = desktop(kAdmin, "super", {});
        // The account is made through a "GymForm" instance, and that instance is deleted once the
        // account exists.
        admin.createUser(email, kPasswordText, QStringLiteral("GymForm"));
        admin.deleteInstance(QStringLiteral("GymForm"));
        // The lambda reads the administrator's token each time a call is made, rather than once
        // here.
        RemoteDocumentBackend documents(channel(), [&admin] { return *admin.sessionToken(); });
        const auto stored =
            documents.commit({Write::set("tenants/" + gym.toStdString(),
                                         {{"brandName", gym.toStdString()}, {"email", email.toStdString()}})},
                             Timestamp{});
        if (!stored)
            throw std::runtime_error("the gym's document was refused: " + stored.error().message);
    } else if (kind == QLatin1String("coach")) {
        RemoteAccounts& owner = desktop(QStringLiteral("owner@%1.example").arg(lowerGym), "owner", gym);
        owner.createUser(email, kPasswordText, QStringLiteral("StaffForm"));
        owner.deleteInstance(QStringLiteral("StaffForm"));
    } else if (kind == QLatin1String("player")) {
        RemoteAccounts& coach = desktop(QStringLiteral("coach@%1.example").arg(lowerGym), "coach", gym);
        coach.createUser(email, kPasswordText, QStringLiteral("PlayerForm"));
        coach.deleteInstance(QStringLiteral("PlayerForm"));
    } else {
        throw std::invalid_argument("no such kind of account: " + kind.toStdString());
    }
    ServerAddress address = m_network.address();
    address.port = m_server->port();
    auto accounts = std::make_unique<RemoteAccounts>(std::make_shared<ServerChannel>(address),
                                                     m_desktops.filePath(email.toLower()));
    accounts->signIn(email, kPasswordText);
    return *m_signedIn.emplace(email.toLower(), std::move(accounts)).first->second;
}

std::string InProcessServer::uidOf(const QString& email) {
    const auto known = m_signedIn.find(email.toLower());
    if (known == m_signedIn.end())
        throw std::invalid_argument("not signed in: " + email.toStdString());
    return known->second->currentUser()->uid.toStdString();
}

std::string InProcessServer::signedIn(const QString& email, const QString& kind, const QString& tenantId) {
    return *desktop(email, kind, tenantId).sessionToken();
}

}  // namespace servertest
