/*
 * Gives the account tests a project on the test server. It provides the connection parameters the
 * program would get, the login role named after an e-mail, and accounts seeded directly through
 * the superuser, bypassing the permission checks the tests exercise.
 */
#include "tests/platform/cloud/accounts/shared_project.h"

#include <QCryptographicHash>

#include <algorithm>

#include "platform/cloud/accounts/account_checks.h"

namespace accounttest {

using namespace platform::cloud;

PgParameters SharedProject::server() const {
    PgParameters parameters = superuser();
    // Strips the superuser's credentials, so the program under test must sign in on its own.
    std::erase_if(parameters, [](const auto& p) { return p.first == "user" || p.first == "password"; });
    return parameters;
}

std::string SharedProject::roleOf(const QString& email) const {
    return roleNamedAfter(database(), email);
}

std::string roleNamedAfter(const std::string& database, const QString& email) {
    // The e-mail is normalised and lowercased before hashing, so addresses differing only in case
    // give the same role. Only the first 40 hex digits of the SHA-256 digest are kept.
    const QByteArray key = normalisedEmail(email).toLower().toUtf8();
    return database + "_u_" +
           QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(40).toStdString();
}

QString SharedProject::seed(const QString& email, const QString& password, const QString& kind,
                            const QString& tenantId) {
    auto admin = PgConnection::connect(superuser());
    const std::string role = roleOf(email);
    // An empty tenantId is passed as NULL.
    auto made =
        admin->exec("SELECT public.account_make($1, $2, $3, $4, $5, NULL)",
                    {email.trimmed().toStdString(), role, admin->scramVerifier(password.toStdString(), role),
                     kind.toStdString(), tenantId.isEmpty() ? PgParam() : PgParam(tenantId.toStdString())});
    return QString::fromStdString(std::string(made.text(0, 0)));
}

}  // namespace accounttest
