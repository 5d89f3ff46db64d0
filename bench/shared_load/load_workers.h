#pragma once
// The load program's side of its desktops' processes (load_worker.h): starts them, sends each command to
// all of them at once and gathers their answers. A process that fails or goes away fails the program.

#include <sys/types.h>

#include <string>
#include <vector>

#include "bench/shared_load/load_worker.h"

namespace loadbench {

class Workers {
  public:
    // Starts `count` processes of `program`, the setup's index set for each.
    Workers(const std::string& program, WorkerSetup setup, int count);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Sends `command` to every process, then answers each one's lines before its "ok", in their order.
    std::vector<std::vector<std::string>> ask(const std::string& command);
    // The second word of each process's answer line that starts with `key`, added up.
    static double sum(const std::vector<std::vector<std::string>>& answers, const std::string& key);

    std::vector<pid_t> pids() const;

  private:
    struct Process {
        pid_t pid = -1;
        int in = -1;   // its standard input
        int out = -1;  // its standard output
        std::string pending;
    };
    std::string readLine(Process& process);

    std::vector<Process> m_processes;
};

}  // namespace loadbench
