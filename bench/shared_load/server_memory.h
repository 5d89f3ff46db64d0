#pragma once
// The memory of a PostgreSQL server on this machine: the proportional set size (each shared page counted
// once in all) of its postmaster and every process it started, read from /proc. Needs the right to read
// those processes' files (the same user, or root); answers -1 without it.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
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

// Seconds of CPU process `pid` has used (user and system), or -1 when unreadable.
inline double cpuSecondsOf(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    // After the name: state, then fields 4 to 13, then utime and stime (fields 14 and 15).
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; index <= 15 && rest >> field; ++index) {
        if (index >= 14)
            ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Seconds of CPU the PostgreSQL server of `dataDirectory` has used: its postmaster and the processes it runs
// now (those that ended took theirs with them).
inline double serverCpuSeconds(const std::string& dataDirectory) {
    std::ifstream pidFile(dataDirectory + "/postmaster.pid");
    long postmaster = 0;
    if (!(pidFile >> postmaster))
        return -1;
    double total = cpuSecondsOf(postmaster);
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (*end == '\0' && pid > 0 && parentOf(pid) == postmaster)
                total += std::max(0.0, cpuSecondsOf(pid));
        }
        ::closedir(proc);
    }
    return total;
}

}  // namespace loadbench
