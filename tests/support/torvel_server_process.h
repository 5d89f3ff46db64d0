#pragma once
// The network's server in a process of its own (tools/server_process) in front of a project database of the
// throwaway PostgreSQL server of the test run.

#include <string>

#include "tests/support/pg_test_server.h"
#include "tools/server_process/torvel_server_process.h"

namespace testsupport {

using TorvelServerOptions = torvel::serverprocess::TorvelServerOptions;

class TorvelServerProcess : public torvel::serverprocess::TorvelServerProcess {
  public:
    using torvel::serverprocess::TorvelServerProcess::TorvelServerProcess;
    // Sets `project` up with the super administrator `adminEmail` / `adminPassword` and starts the server.
    TorvelServerProcess(const ScratchProject& project, const std::string& adminEmail,
                        const std::string& adminPassword, TorvelServerOptions options = {})
        : torvel::serverprocess::TorvelServerProcess(pgServerSuperuser(), project.database(), adminEmail,
                                                     adminPassword, std::move(options)) {}
};

}  // namespace testsupport
