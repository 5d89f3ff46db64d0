#pragma once
// What the benchmarks on a throwaway server share: their name before each line they write to the standard
// error, failing, timing, and the start of main that reads the server's conninfo and makes a folder.

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_files.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The program's name, before each line fail() and say() write; main names it first.
inline std::string programName = "bench";

[[noreturn]] inline void fail(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), why.c_str());
    std::fflush(stderr);
    // Without the destructors of statics: the program's other threads may still be running.
    std::_Exit(1);
}

inline void say(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), line.c_str());
}

// The superuser conninfo in the file the first argument names; fails with `usage` when there is no argument,
// and when the file is empty or missing.
inline std::string conninfoArgument(int argc, char** argv, const std::string& usage) {
    if (argc < 2)
        fail(usage);
    std::string conninfo = readFile(argv[1]);
    if (conninfo.empty())
        fail(std::string("no server: ") + argv[1] + " is empty or missing");
    return conninfo;
}

// Fails unless `folder` was made; `forWhat` names what it is for ("the desktops").
inline void requireFolder(const QTemporaryDir& folder, const std::string& forWhat) {
    if (!folder.isValid())
        fail("cannot make a folder for " + forWhat);
}

}  // namespace bench
