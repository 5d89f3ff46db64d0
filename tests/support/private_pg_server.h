#pragma once
// A PostgreSQL server of one test's own (scripts/pg-test-cluster in a folder of its own), for tests that
// crash it or starve it: never the server the other tests share. Stopped when the object goes; ctest stops it
// too when the test program itself dies (torvel_pg_private_test in tests/CMakeLists.txt).

#include <string>
#include <utility>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"

namespace testsupport {

class PrivatePgServer {
  public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // Starts a server named `name` (a folder under TORVEL_PG_PRIVATE_DIR, or under the temporary folder when
    // the program runs outside ctest); `environment` goes to scripts/pg-test-cluster (TORVEL_PG_FILE_SIZE_KB
    // and the like). Throws std::runtime_error when it cannot start.
    explicit PrivatePgServer(const std::string& name, const Environment& environment = {});
    ~PrivatePgServer();
    PrivatePgServer(const PrivatePgServer&) = delete;
    PrivatePgServer& operator=(const PrivatePgServer&) = delete;

    // The superuser on the maintenance database.
    platform::cloud::PgParameters superuser() const { return m_superuser; }
    int port() const;

    // Kills the server and every process of it at once (SIGKILL), as a crash of the machine's server would,
    // and returns when none is left.
    void kill();
    // Starts it again on its files and port; waits until it accepts connections.
    void restart(const Environment& environment = {});

  private:
    void run(const std::string& action, const Environment& environment) const;

    std::string m_folder;
    platform::cloud::PgParameters m_superuser;
};

}  // namespace testsupport
