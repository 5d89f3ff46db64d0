#include "tests/platform/cloud/accounts/shared_project.h"

#include <algorithm>

#include "tests/support/direct_database/shared_accounts.h"

namespace accounttest {

using namespace platform::cloud;

PgParameters SharedProject::server() const {
    PgParameters parameters = superuser();
    std::erase_if(parameters, [](const auto& p) { return p.first == "user" || p.first == "password"; });
    return parameters;
}

std::string SharedProject::roleOf(const QString& email) const {
    return SharedAccounts::userRoleFor(database(), email);
}

QString SharedProject::seed(const QString& email, const QString& password, const QString& kind,
                            const QString& tenantId) {
    auto admin = PgConnection::connect(superuser());
    const std::string role = roleOf(email);
    auto made =
        admin->exec("SELECT public.account_make($1, $2, $3, $4, $5, NULL)",
                    {email.trimmed().toStdString(), role, admin->scramVerifier(password.toStdString(), role),
                     kind.toStdString(), tenantId.isEmpty() ? PgParam() : PgParam(tenantId.toStdString())});
    return QString::fromStdString(std::string(made.text(0, 0)));
}

}  // namespace accounttest
