// Start-up: the time from starting a process to its first painted frame, for the real program and for a
// bare Qt window built beside it with the same flags, and the time to the program's first frame with
// content, the splash's first frame. Both run offscreen on a scratch home (settings, data and caches in a
// temporary folder, never the user's), one after the other in every round, the order alternating between
// rounds; ratios are paired within a round. Each process writes the steady clock's reading at its first
// paint to the descriptor named by TORVEL_FIRST_FRAME_FD, and the program at the splash's first frame to
// the one named by TORVEL_SPLASH_FRAME_FD; the clock is read here just before the fork, and the process is
// stopped once it has answered them all.
//
// The program's module paints the splash's first frame (black, as the intro begins) before it loads the
// application, whose splash screen then takes its place: TORVEL_SPLASH_SCREEN_FD reports that screen's
// first paint, a figure of its own that tells how long loading the application takes behind the splash.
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

// The paints a process reports: the variable naming the descriptor, and that descriptor in the process.
struct Probe {
    const char* variable;
    int descriptor;
};
constexpr Probe kFirstFrame{"TORVEL_FIRST_FRAME_FD", 3};
constexpr Probe kSplashFrame{"TORVEL_SPLASH_FRAME_FD", 4};
constexpr Probe kSplashScreen{"TORVEL_SPLASH_SCREEN_FD", 5};
constexpr int kTimeoutMilliseconds = 60000;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Program {
    std::string name;
    std::string path;
    std::vector<Probe> probes;
    // Per probe, the milliseconds of every round.
    std::vector<std::vector<double>> milliseconds;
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
    return env;
}

// Starts the program, waits for every paint its probes report and stops it; answers the milliseconds from
// the start to each, in the order of the probes.
std::vector<double> timeFrames(const Program& program, std::vector<std::string> environment,
                               const fs::path& log) {
    struct Pipe {
        int read = -1;
        int write = -1;
        std::string answer;
    };
    std::vector<Pipe> pipes(program.probes.size());
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        int ends[2];
        // Above the descriptors the probes name, so that moving one into place never overwrites another.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            fail("cannot make a pipe");
        pipes[i].read = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
        pipes[i].write = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        ::close(ends[0]);
        ::close(ends[1]);
        environment.push_back(std::string(program.probes[i].variable) + "=" +
                              std::to_string(program.probes[i].descriptor));
    }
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
        for (std::size_t i = 0; i < pipes.size(); ++i)
            ::dup2(pipes[i].write, program.probes[i].descriptor);  // the copy does not close on exec
        const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (output >= 0) {
            ::dup2(output, STDOUT_FILENO);
            ::dup2(output, STDERR_FILENO);
        }
        ::execve(program.path.c_str(), argv, env.data());
        ::_exit(127);
    }
    for (Pipe& pipe : pipes)
        ::close(pipe.write);

    const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMilliseconds);
    auto answered = [](const Pipe& pipe) { return pipe.answer.find('\n') != std::string::npos; };
    for (;;) {
        std::vector<pollfd> watch;
        for (const Pipe& pipe : pipes) {
            if (!answered(pipe) && pipe.read >= 0)
                watch.push_back({pipe.read, POLLIN, 0});
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (watch.empty() || left.count() <= 0 ||
            ::poll(watch.data(), watch.size(), static_cast<int>(left.count())) <= 0)
            break;
        for (Pipe& pipe : pipes) {
            const auto ready = std::find_if(watch.begin(), watch.end(),
                                            [&](const pollfd& w) { return w.fd == pipe.read && w.revents; });
            if (ready == watch.end())
                continue;
            char buffer[64];
            const ssize_t got = ::read(pipe.read, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(pipe.read);
                pipe.read = -1;
            } else {
                pipe.answer.append(buffer, static_cast<size_t>(got));
            }
        }
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);

    std::vector<double> milliseconds;
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        if (pipes[i].read >= 0)
            ::close(pipes[i].read);
        if (!answered(pipes[i]))
            fail(program.name + " did not report " + program.probes[i].variable + " (see " + log.string() +
                 ")");
        const auto frameAt = Clock::time_point(std::chrono::nanoseconds(std::stoll(pipes[i].answer)));
        milliseconds.push_back(std::chrono::duration<double, std::milli>(frameAt - start).count());
    }
    return milliseconds;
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

    Program app{"app", KORVANE_PATH, {kFirstFrame, kSplashFrame, kSplashScreen}, {{}, {}, {}}};
    Program bare{"bare", BARE_WINDOW_PATH, {kFirstFrame}, {{}}};

    // One unmeasured start of each: the program makes its database and both warm the file cache.
    timeFrames(app, environment, log);
    timeFrames(bare, environment, log);

    std::vector<double> windowRatios;
    std::vector<double> splashRatios;
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "startup_bench: round %d of %d\n", round + 1, rounds);
        Program* order[2] = {&app, &bare};
        if (round % 2 == 1)
            std::swap(order[0], order[1]);
        for (Program* program : order) {
            const std::vector<double> frames = timeFrames(*program, environment, log);
            for (std::size_t i = 0; i < frames.size(); ++i)
                program->milliseconds[i].push_back(frames[i]);
        }
        windowRatios.push_back(app.milliseconds[0].back() / bare.milliseconds[0].back());
        splashRatios.push_back(app.milliseconds[1].back() / bare.milliseconds[0].back());
    }

    const std::vector<double>& bareWindow = bare.milliseconds[0];
    using Figure = std::pair<const char*, const std::vector<double>*>;
    for (const auto& [name, values] : {Figure{"startup_first_window_app", &app.milliseconds[0]},
                                       Figure{"startup_first_window_bare", &bareWindow},
                                       Figure{"startup_splash_app", &app.milliseconds[1]},
                                       Figure{"startup_splash_screen_app", &app.milliseconds[2]}}) {
        std::printf("figure %s_min %.3f ms\n", name, percentile(*values, 0));
        std::printf("figure %s_median %.3f ms\n", name, percentile(*values, 0.5));
    }
    // The best start of each against each other, and the middle of the paired rounds.
    std::printf("ratio startup_first_window_min %.2f\n",
                percentile(app.milliseconds[0], 0) / percentile(bareWindow, 0));
    std::printf("ratio startup_first_window %.2f\n", percentile(windowRatios, 0.5));
    // The splash is the first frame with content: the program's start as the user sees it.
    std::printf("ratio splash_vs_bare_min %.2f\n",
                percentile(app.milliseconds[1], 0) / percentile(bareWindow, 0));
    std::printf("ratio splash_vs_bare %.2f\n", percentile(splashRatios, 0.5));

    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
