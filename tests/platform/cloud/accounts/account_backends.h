#pragma once
// The accounts backends, made the same way for the tests that run on each: the embedded one on a database
// file of its own, and the network's server (a `korvane-cloud serve` process) in front of a project database
// of the test server.

#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "platform/cloud/accounts/account_service.h"

namespace accounttest {

class AccountBackend {
  public:
    using Maker = std::unique_ptr<AccountBackend> (*)();
    virtual ~AccountBackend() = default;
    // The program on the machine whose private data folder is `folder`: every object of one backend
    // reaches the same accounts.
    virtual std::unique_ptr<platform::cloud::AccountService> open(const QString& folder) = 0;
    // An account made as the operator or the screens make it. The server keeps its kind ("super", "owner",
    // "coach", "player") and gym; the embedded backend knows neither.
    virtual void seed(const QString& email, const QString& password, const QString& kind,
                      const QString& tenantId) = 0;
    virtual void setClock(platform::cloud::AccountService& accounts, std::function<qint64()> clock) = 0;
};

std::unique_ptr<AccountBackend> embeddedBackend();
std::unique_ptr<AccountBackend> serverBackend();

// The code of the AuthError `action` throws, "no error" when it throws none.
std::string codeOf(const std::function<void()>& action);

}  // namespace accounttest
