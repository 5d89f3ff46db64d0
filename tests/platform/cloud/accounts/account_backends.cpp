#include "tests/platform/cloud/accounts/account_backends.h"

#include <QTemporaryDir>

#include "platform/cloud/accounts/accounts.h"
#include "platform/cloud/shared/shared_accounts.h"
#include "tests/platform/cloud/accounts/shared_project.h"

namespace accounttest {

using namespace platform::cloud;

namespace {

class EmbeddedAccountBackend : public AccountBackend {
  public:
    std::unique_ptr<AccountService> open(const QString&) override {
        auto accounts = std::make_unique<Accounts>();
        accounts->open(m_dir.filePath(QStringLiteral("cloud.db")));
        return accounts;
    }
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

class SharedAccountBackend : public AccountBackend {
  public:
    std::unique_ptr<AccountService> open(const QString& folder) override {
        return std::make_unique<SharedAccounts>(m_project.server(), folder);
    }
    void seed(const QString& email, const QString& password, const QString& kind,
              const QString& tenantId) override {
        m_project.seed(email, password, kind, tenantId);
    }
    void setClock(AccountService& accounts, std::function<qint64()> clock) override {
        dynamic_cast<SharedAccounts&>(accounts).setClock(std::move(clock));
    }

  private:
    SharedProject m_project;
};

}  // namespace

std::unique_ptr<AccountBackend> embeddedBackend() {
    return std::make_unique<EmbeddedAccountBackend>();
}

std::unique_ptr<AccountBackend> sharedBackend() {
    return std::make_unique<SharedAccountBackend>();
}

std::string codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AuthError& error) {
        return error.code();
    }
    return "no error";
}

}  // namespace accounttest
