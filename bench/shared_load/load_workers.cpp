/*
 * Starts the desktops' processes by forking the program once per index, wiring a pipe to each
 * child's standard input and another from its standard output. `ask` writes one command line to
 * every child, then reads each child's lines in turn until its "ok". `readLine` buffers partial
 * reads per process. The destructor closes both pipes to every child and then reaps them all.
 */
#include "bench/shared_load/load_workers.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <sstream>
#include <stdexcept>

#include "tools/server_process/torvel_server_process.h"

namespace loadbench {

// `setup` is a copy, so setting its index and count here never changes the caller's.
Workers::Workers(const std::string& program, WorkerSetup setup, int count) {
    const pid_t parent = ::getpid();
    for (int index = 0; index < count; ++index) {
        setup.index = index;
        setup.count = count;
        const auto arguments = workerArguments(program, setup);
        int toChild[2];
        int fromChild[2];
        // O_CLOEXEC keeps each child from inheriting the other children's pipe ends. A later child
        // holding an earlier one's write end would stop that one from seeing end of input. dup2
        // clears the flag only on the standard input and output it makes.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe for a desktops' process");
        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("cannot start a desktops' process");
        if (pid == 0) {
            // The process goes with the program, however that ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The program may have died before prctl took effect; a parent that has changed
            // already means the child is orphaned.
            if (::getppid() != parent)
                ::_exit(1);
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            torvel::serverprocess::execInChild(arguments);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // The program keeps only the write end of the child's input and the read end of its
        // output.
        m_processes.push_back({pid, toChild[1], fromChild[0], {}});
    }
}

// All inputs are closed before any wait, so every process ends at once rather than one after
// another.
Workers::~Workers() {
    for (auto& process : m_processes) {
        ::close(process.in);  // a process that still runs ends when its input does
        ::close(process.out);
    }
    for (auto& process : m_processes) {
        int status = 0;
        ::waitpid(process.pid, &status, 0);
    }
}

// Every command is written before any answer is read, so the processes work on it in parallel.
std::vector<std::vector<std::string>> Workers::ask(const std::string& command) {
    const std::string line = command + "\n";
    for (auto& process : m_processes) {
        if (::write(process.in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("a desktops' process went away (" + command + ")");
    }
    std::vector<std::vector<std::string>> answers;
    for (auto& process : m_processes) {
        auto& lines = answers.emplace_back();
        for (std::string got = readLine(process); got != "ok"; got = readLine(process))
            lines.push_back(std::move(got));
    }
    return answers;
}

double Workers::sum(const std::vector<std::vector<std::string>>& answers, const std::string& key) {
    double total = 0;
    for (const auto& lines : answers) {
        for (const auto& line : lines) {
            std::istringstream words(line);
            std::string first;
            double value = 0;
            // With key "saves", the line "saves 12.5" adds 12.5; lines whose second word is not a
            // number are skipped.
            if (words >> first >> value && first == key)
                total += value;
        }
    }
    return total;
}

std::vector<pid_t> Workers::pids() const {
    std::vector<pid_t> pids;
    for (const auto& process : m_processes)
        pids.push_back(process.pid);
    return pids;
}

// `pending` keeps the bytes read past a returned line for the next call.
std::string Workers::readLine(Process& process) {
    while (true) {
        const auto end = process.pending.find('\n');
        if (end != std::string::npos) {
            std::string line = process.pending.substr(0, end);
            process.pending.erase(0, end + 1);
            return line;
        }
        char buffer[65536];
        const ssize_t got = ::read(process.out, buffer, sizeof buffer);
        // End of file or a read error means the process ended before its "ok".
        if (got <= 0)
            throw std::runtime_error("a desktops' process failed (see its line above)");
        process.pending.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace loadbench
