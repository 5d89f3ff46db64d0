/*
 * Builds the two account backends the shared tests run on. The embedded one opens an Accounts
 * object on a database file in a temporary folder. The server one starts a server process and
 * talks to it through RemoteAccounts over a ServerChannel. Both seed an account by making it on a
 * secondary instance named Seed and then deleting that instance. setClock downcasts the service to
 * the concrete type the same backend's open returned. codeOf turns a thrown AuthError into its
 * code string, which the tests compare.
 */
#include "tests/platform/cloud/accounts/account_backends.h"

#include <QTemporaryDir>

#include "platform/cloud/accounts/accounts.h"
#include "platform/cloud/remote/remote_accounts.h"
#include "tests/support/torvel_server_process.h"

namespace accounttest {

using namespace platform::cloud;

namespace {

class EmbeddedAccountBackend : public AccountBackend {
  public:
    // The folder is ignored. Every call opens the same cloud.db in this backend's temporary
    // directory, so all objects opened from one backend see the same accounts.
    std::unique_ptr<AccountService> open(const QString&) override {
        auto accounts = std::make_unique<Accounts>();
        accounts->open(m_dir.filePath(QStringLiteral("cloud.db")));
        return accounts;
    }
    // Kind and gym are ignored here. The account is made straight away by a separate Accounts
    // object on the same file, without anyone signing in first.
    void seed(const QString& email, const QString& password, const QString&, const QString&) override {
        Accounts operatorTool;
        operatorTool.open(m_dir.filePath(QStringLiteral("cloud.db")));
        operatorTool.createUser(email, password, QStringLiteral("Seed"));
        operatorTool.deleteInstance(QStringLiteral("Seed"));
    }
    void setClock(AccountService& accounts, std::function<qint64()> clock) override {
        dynamic_cast<Accounts&>(accounts).setClock(std::move(clock));
    }

  private:
    QTemporaryDir m_dir;
};

// Accounts through the network's server. The operator's `server init` made the super administrator; every
// other account is made as the screens make it: the super administrator makes the gym's owner, the owner
// his coaches, a coach his players.
class ServerAccountBackend : public AccountBackend {
  public:
    // m_server is built from m_project, so m_project is declared before it and is therefore
    // constructed first.
    ServerAccountBackend() : m_server(m_project, kAdminEmail, kAdminPassword) {}

    std::unique_ptr<AccountService> open(const QString& folder) override {
        return std::make_unique<RemoteAccounts>(std::make_shared<ServerChannel>(m_server.address()), folder);
    }
    void seed(const QString& email, const QString& password, const QString& kind,
              const QString& tenantId) override {
        // The creator is one level up from the account being made. The administrator makes an
        // owner, the gym's seed owner makes a coach, and the gym's seed coach makes any other
        // kind. For example, seeding a player for gym1 picks the coach address built from gym1.
        const QString creator = kind == QLatin1String("owner") ? QString::fromStdString(kAdminEmail)
                                : kind == QLatin1String("coach")
                                    ? QStringLiteral("owner-%1@seed.example").arg(tenantId)
                                    : QStringLiteral("coach-%1@seed.example").arg(tenantId);
        // This is only used when the creator must be seeded first. A coach's creator is an owner,
        // and any other kind's creator is a coach. An owner's creator is the administrator made at
        // server start.
        const QString creatorKind =
            kind == QLatin1String("coach") ? QStringLiteral("owner") : QStringLiteral("coach");
        // The recursion makes missing creators top-down. A player for gym1 seeds the gym1 coach,
        // which seeds the gym1 owner, who is made by the administrator. m_seeded keeps a later
        // seed for the same gym from making the same creator twice.
        if (kind != QLatin1String("owner") && !m_seeded.contains(creator)) {
            seed(creator, kSeedPassword, creatorKind, tenantId);
            m_seeded.append(creator);
        }
        // This client signs in under a folder of its own, apart from the folders the tests pass to
        // open.
        RemoteAccounts desktop(std::make_shared<ServerChannel>(m_server.address()),
                               m_folder.filePath(QStringLiteral("seeding")));
        // Every seeded creator shares kSeedPassword. Only the administrator uses the password the
        // server was started with.
        desktop.signIn(creator, creator == QString::fromStdString(kAdminEmail)
                                    ? QString::fromStdString(kAdminPassword)
                                    : kSeedPassword);
        desktop.createAccount(email, password, QStringLiteral("Seed"), tenantId);
        desktop.deleteInstance(QStringLiteral("Seed"));
        desktop.signOut();
    }
    // The reference dynamic_cast throws std::bad_cast if `accounts` did not come from this
    // backend's open.
    void setClock(AccountService& accounts, std::function<qint64()> clock) override {
        dynamic_cast<RemoteAccounts&>(accounts).setClock(std::move(clock));
    }

  private:
    static constexpr const char* kAdminEmail = "admin@network.example";
    static constexpr const char* kAdminPassword = "admin-pass-1";
    static inline const QString kSeedPassword = QStringLiteral("seed-pass-1");

    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server;
    QTemporaryDir m_folder;
    QStringList m_seeded;
};

}  // namespace

std::unique_ptr<AccountBackend> serverBackend() {
    return std::make_unique<ServerAccountBackend>();
}

std::unique_ptr<AccountBackend> embeddedBackend() {
    return std::make_unique<EmbeddedAccountBackend>();
}

// Only AuthError is caught. Any other exception reaches the test uncaught.
std::string codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AuthError& error) {
        return error.code();
    }
    return "no error";
}

}  // namespace accounttest
