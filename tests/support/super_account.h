#pragma once
// The super administrator's account on a project database, made as the operator makes it when he sets the
// server up: a live account in the accounts table with its own login role, whom row security lets read and
// write every collection.

#include <QString>
#include <string>

#include "platform/cloud/shared/pg_connection.h"
#include "platform/cloud/shared/shared_accounts.h"

namespace testsupport {

// Makes the account on the database `superuser` is connected to and returns its login role.
inline std::string makeSuperAdministrator(platform::cloud::PgConnection& superuser,
                                          const std::string& database, const std::string& email,
                                          const std::string& password) {
    const std::string role =
        platform::cloud::SharedAccounts::userRoleFor(database, QString::fromStdString(email));
    superuser.exec("SELECT public.create_super_account($1, $2, $3)",
                   {email, role, superuser.scramVerifier(password, role)});
    return role;
}

}  // namespace testsupport
