/*
 * Finds the shared test server through the folder that TORVEL_PG_TEST_DIR names, and gives each
 * test program a database of its own on it. pgServerSuperuser reads the superuser's connection
 * text from that folder. ScratchProject creates and migrates its database over that superuser's
 * connection. Its own parameters are the superuser's, with dbname swapped, and then user and
 * password too. Its destructor drops the database and every role whose name starts with the
 * database name and an underscore.
 */
#include "tests/support/pg_test_server.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/cloud/server/db/schema_migrations.h"

namespace testsupport {

std::string pgConninfo(const platform::cloud::PgParameters& parameters) {
    std::string text;
    for (const auto& [key, value] : parameters) {
        std::string quoted;
        for (char c : value) {
            // Each value goes between single quotes, with a backslash before each backslash or
            // quote, so O'Brien becomes 'O\'Brien'. Every pair ends in a space, which leaves one
            // trailing space.
            if (c == '\\' || c == '\'')
                quoted += '\\';
            quoted += c;
        }
        text += key + "='" + quoted + "' ";
    }
    return text;
}

using platform::cloud::PgConnection;
using platform::cloud::PgError;
using platform::cloud::PgParameters;

PgParameters pgServerSuperuser() {
    const char* dir = std::getenv("TORVEL_PG_TEST_DIR");
    if (!dir)
        throw std::runtime_error("no test server: run this test through ctest (TORVEL_PG_TEST_DIR unset)");
    std::ifstream file(std::string(dir) + "/superuser.conninfo");
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().empty())
        throw std::runtime_error(std::string("no test server is running in ") + dir);
    return platform::cloud::parsePgConninfo(text.str());
}

ScratchProject::ScratchProject() {
    static std::atomic<int> made{0};
    // The pid keeps programs running side by side apart, and the counter keeps several projects in
    // one program apart: process 4242's second project is t4242_1.
    m_database = "t" + std::to_string(::getpid()) + "_" + std::to_string(made++);
    auto maintenance = PgConnection::connect(pgServerSuperuser());
    platform::cloud::createDatabaseIfMissing(*maintenance, m_database);
    auto project = PgConnection::connect(superuser());
    platform::cloud::migrateSchema(*project);
}

ScratchProject::~ScratchProject() {
    try {
        auto maintenance = PgConnection::connect(pgServerSuperuser());
        maintenance->exec("DROP DATABASE IF EXISTS " + maintenance->quoteIdentifier(m_database) +
                          " WITH (FORCE)");
        // Roles are found by the prefix of the database name plus an underscore, so any role a
        // test names that way is dropped with the database.
        auto roles = maintenance->exec("SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1)",
                                       {m_database + "_"});
        for (int row = 0; row < roles.rows(); ++row) {
            maintenance->exec("DROP ROLE IF EXISTS " +
                              maintenance->quoteIdentifier(std::string(roles.text(row, 0))));
        }
    } catch (const std::exception&) {
        // The server goes with the test run anyway.
    }
}

std::string connectOutcome(const PgParameters& parameters) {
    try {
        PgConnection::connect(parameters);
    } catch (const PgError& error) {
        return error.code();
    }
    return "connected";
}

PgParameters ScratchProject::superuser() const {
    return platform::cloud::withPgParameter(pgServerSuperuser(), "dbname", m_database);
}

PgParameters ScratchProject::as(const std::string& user, const std::string& password) const {
    auto parameters = platform::cloud::withPgParameter(superuser(), "user", user);
    return platform::cloud::withPgParameter(std::move(parameters), "password", password);
}

}  // namespace testsupport
