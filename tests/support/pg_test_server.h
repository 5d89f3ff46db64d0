#pragma once
// The throwaway PostgreSQL server of a test run (scripts/pg-test-cluster; ctest starts it for every test
// registered with torvel_pg_test and stops it after them), and a project database of its own per test
// program.

#include <string>

#include "platform/cloud/server/db/pg_connection.h"

namespace testsupport {

// The superuser's parameters for the server's maintenance database; throws when no server runs (the
// program was started outside ctest without TORVEL_PG_TEST_DIR).
platform::cloud::PgParameters pgServerSuperuser();

// Logging in without the program, as a client of its own would: "connected", or the code of the refusal.
std::string connectOutcome(const platform::cloud::PgParameters& parameters);

// libpq's connection text for `parameters`, every value quoted: what a command line such as
// `korvane-cloud relay --server` takes.
std::string pgConninfo(const platform::cloud::PgParameters& parameters);

// A project database of its own, made with the newest schema and dropped, with every role named after it,
// when the object goes. Programs running side by side get different names.
class ScratchProject {
  public:
    ScratchProject();
    ~ScratchProject();
    ScratchProject(const ScratchProject&) = delete;
    ScratchProject& operator=(const ScratchProject&) = delete;

    const std::string& database() const { return m_database; }
    // The superuser, connected to this project's database.
    platform::cloud::PgParameters superuser() const;
    // Anyone else, on the same server with the same TLS checks.
    platform::cloud::PgParameters as(const std::string& user, const std::string& password) const;

  private:
    std::string m_database;
};

}  // namespace testsupport
