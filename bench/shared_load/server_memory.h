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

// The fields of /proc/<pid>/stat after the process's name (state, ppid, ...), empty when unreadable. The
// name may hold spaces, so they are read after its closing parenthesis.
inline std::istringstream statAfterName(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return std::istringstream();
    return std::istringstream(line.substr(line.rfind(')') + 2));
}

// The value of `key` (e.g. "Pss:") in a /proc file of "key value kB" lines, or -1 when unreadable.
inline long procKibibytes(const std::string& file, const std::string& wanted) {
    std::ifstream lines(file);
    std::string key;
    while (lines >> key) {
        long value = -1;
        if (key == wanted) {
            lines >> value;
            return value;
        }
        lines.ignore(1 << 12, '\n');
    }
    return -1;
}

inline long parentOf(long pid) {
    std::istringstream rest = statAfterName(pid);
    char state = 0;
    long parent = -1;
    rest >> state >> parent;
    return parent;
}

// Kibibytes of PSS, or -1 when unreadable.
inline long pssOf(long pid) {
    return procKibibytes("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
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
    // After the name: state, then fields 4 to 13, then utime and stime (fields 14 and 15).
    std::istringstream rest = statAfterName(pid);
    std::string field;
    long ticks = 0;
    int index = 3;
    for (; index <= 15 && rest >> field; ++index) {
        if (index >= 14)
            ticks += std::stol(field);
    }
    if (index <= 15)
        return -1;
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
