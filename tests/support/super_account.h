#pragma once
// The super administrator's account on a project database as the operator made it before the network's
// server was the only door: a live account in the accounts table with a login role named after his address
// (the tests of the direct path log in as it), whom row security lets read and write every collection. An
// administrator `server init` makes now has a role named at random that logs in to nothing.

#include <QString>
#include <string>

#include "platform/cloud/server/db/pg_connection.h"
#include "tests/support/direct_database/shared_accounts.h"

namespace testsupport {

// Makes the account on the database `superuser` is connected to and returns its login role.
inline std::string makeSuperAdministrator(platform::cloud::PgConnection& superuser,
                                          const std::string& database, const std::string& email,
                                          const std::string& password) {
    const std::string role =
        platform::cloud::SharedAccounts::userRoleFor(database, QString::fromStdString(email));
    superuser.exec("SELECT public.account_make($1, $2, $3, 'super', NULL, NULL)",
                   {email, role, superuser.scramVerifier(password, role)});
    return role;
}

}  // namespace testsupport
