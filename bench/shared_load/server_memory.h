#pragma once
// The memory of a PostgreSQL server on this machine: the proportional set size (each shared page counted
// once in all) of its postmaster and every process it started, read from /proc. Needs the right to read
// those processes' files (the same user, or root); answers -1 without it.

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

namespace loadbench {

inline long parentOf(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    // "pid (name) state ppid ...": the name may hold spaces, so read after its closing parenthesis.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    long parent = -1;
    rest >> state >> parent;
    return parent;
}

// Kibibytes of PSS, or -1 when unreadable.
inline long pssOf(long pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = -1;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value;
            return value;
        }
        rollup.ignore(1 << 12, '\n');
    }
    return -1;
}

struct ServerMemory {
    double mebibytes = -1;
    int processes = 0;
};

// `dataDirectory` is the server's (SHOW data_directory); its postmaster.pid names the postmaster.
inline ServerMemory serverMemory(const std::string& dataDirectory) {
    ServerMemory memory;
    std::ifstream pidFile(dataDirectory + "/postmaster.pid");
    long postmaster = 0;
    if (!(pidFile >> postmaster))
        return memory;
    long total = pssOf(postmaster);
    if (total < 0)
        return memory;
    memory.processes = 1;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (*end != '\0' || pid <= 0 || parentOf(pid) != postmaster)
                continue;
            const long pss = pssOf(pid);
            if (pss > 0) {
                total += pss;
                ++memory.processes;
            }
        }
        ::closedir(proc);
    }
    memory.mebibytes = static_cast<double>(total) / 1024.0;
    return memory;
}

}  // namespace loadbench
