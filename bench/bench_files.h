#pragma once
// Files the benchmarks read, and the open files they may hold.

#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// The whole of the file at `path` (a throwaway server's superuser.conninfo, say); empty when unreadable.
inline std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Raises this process's limit of open files to its hard limit (what a child it starts inherits); answers the
// limit now.
inline rlim_t raiseOpenFilesLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

}  // namespace bench
