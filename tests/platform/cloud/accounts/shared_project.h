#pragma once
// A project database of the test server with the accounts the operator would make.

#include <QString>

#include <string>

#include "platform/cloud/server/db/pg_connection.h"
#include "tests/support/pg_test_server.h"

namespace accounttest {

class SharedProject : public testsupport::ScratchProject {
  public:
    // The server and its TLS checks, without user or password: what the settings give the program.
    platform::cloud::PgParameters server() const;
    // Makes an account as the operator would, returning its uid; an empty `tenantId` is none.
    QString seed(const QString& email, const QString& password, const QString& kind,
                 const QString& tenantId = QString());
    // The login role of the account with `email` (see roleNamedAfter).
    std::string roleOf(const QString& email) const;
};

// The login role an account of the project `database` had when its role was named after its e-mail, as
// programs before the network's server named them: the project, "_u_", and a digest of the address.
std::string roleNamedAfter(const std::string& database, const QString& email);

}  // namespace accounttest
