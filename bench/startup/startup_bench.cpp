// Start-up: the time from starting a process to its first painted frame, for the real program and for a
// bare Qt window built beside it with the same flags. Both run offscreen on a scratch home (settings, data
// and caches in a temporary folder, never the user's), one after the other in every round, the order
// alternating between rounds; ratios are paired within a round. Each process writes the steady clock's
// reading at its first paint to the descriptor named by TORVEL_FIRST_FRAME_FD; the clock is read here just
// before the fork, and the process is stopped once it has answered.
//
// Prints one "figure NAME VALUE UNIT" line per measurement and one "ratio NAME X" line per comparison: the
// median of the rounds' ratios, and "_min", the program's best start over the bare window's best start (a
// ratio within one round is too noisy for its minimum to mean anything). STARTUP_BENCH_ROUNDS changes the
// number of rounds (15).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kProbeDescriptor = 3;
constexpr int kTimeoutMilliseconds = 60000;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Program {
    std::string name;
    std::string path;
    std::vector<double> milliseconds;
};

// The environment every measured process gets: offscreen, and every folder Qt's standard paths read under
// the scratch home.
std::vector<std::string> scratchEnvironment(const fs::path& home) {
    std::vector<std::string> env;
    for (const char* keep : {"PATH", "LANG", "LC_ALL"}) {
        if (const char* value = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + value);
    }
    const fs::path runtime = home / "runtime";
    for (const fs::path& folder : {home / "config", home / "data", home / "cache", runtime})
        fs::create_directories(folder);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("TORVEL_FIRST_FRAME_FD=" + std::to_string(kProbeDescriptor));
    return env;
}

// Starts the program, waits for its first frame and stops it; answers the milliseconds in between.
double timeFirstFrame(const Program& program, const std::vector<std::string>& environment,
                      const fs::path& log) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        fail("cannot make a pipe");
    std::vector<char*> env;
    for (const auto& entry : environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.path.c_str()), nullptr};

    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0)
        fail("cannot fork");
    if (child == 0) {
        if (pipeEnds[1] == kProbeDescriptor)
            ::fcntl(kProbeDescriptor, F_SETFD, 0);
        else
            ::dup2(pipeEnds[1], kProbeDescriptor);  // the copy does not close on exec
        const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (output >= 0) {
            ::dup2(output, STDOUT_FILENO);
            ::dup2(output, STDERR_FILENO);
        }
        ::execve(program.path.c_str(), argv, env.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);

    std::string answer;
    pollfd watch{pipeEnds[0], POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&watch, 1, kTimeoutMilliseconds);
        if (ready <= 0)
            break;
        char buffer[64];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(got));
        if (answer.find('\n') != std::string::npos)
            break;
    }
    ::close(pipeEnds[0]);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);

    if (answer.find('\n') == std::string::npos)
        fail(program.name + " showed no frame (see " + log.string() + ")");
    const auto frameAt = Clock::time_point(std::chrono::nanoseconds(std::stoll(answer)));
    return std::chrono::duration<double, std::milli>(frameAt - start).count();
}

double percentile(std::vector<double> values, double at) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(at * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main() {
    int rounds = 15;
    if (const char* text = std::getenv("STARTUP_BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(text));

    char pattern[] = "/tmp/torvel-startup-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        fail("cannot make a scratch folder");
    const fs::path home(pattern);
    const auto environment = scratchEnvironment(home);
    const fs::path log = home / "output.log";

    Program app{"app", KORVANE_PATH, {}};
    Program bare{"bare", BARE_WINDOW_PATH, {}};

    // One unmeasured start of each: the program makes its database and both warm the file cache.
    timeFirstFrame(app, environment, log);
    timeFirstFrame(bare, environment, log);

    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "startup_bench: round %d of %d\n", round + 1, rounds);
        Program* order[2] = {&app, &bare};
        if (round % 2 == 1)
            std::swap(order[0], order[1]);
        for (Program* program : order)
            program->milliseconds.push_back(timeFirstFrame(*program, environment, log));
        ratios.push_back(app.milliseconds.back() / bare.milliseconds.back());
    }

    for (const Program* program : {&app, &bare}) {
        std::printf("figure startup_first_window_%s_min %.3f ms\n", program->name.c_str(),
                    percentile(program->milliseconds, 0));
        std::printf("figure startup_first_window_%s_median %.3f ms\n", program->name.c_str(),
                    percentile(program->milliseconds, 0.5));
    }
    // The best start of each against each other, and the middle of the paired rounds.
    std::printf("ratio startup_first_window_min %.2f\n",
                percentile(app.milliseconds, 0) / percentile(bare.milliseconds, 0));
    std::printf("ratio startup_first_window %.2f\n", percentile(ratios, 0.5));

    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
