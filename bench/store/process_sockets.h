#pragma once
// The sockets a process holds open, read from /proc (the same user, or root): for a server, its listening
// socket, its database connections and one per client connection.

#include <dirent.h>
#include <unistd.h>

#include <string>

namespace bench {

inline int socketsOf(int pid) {
    int count = 0;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* fds = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(fds)) {
            char target[64] = {};
            const std::string path = folder + "/" + entry->d_name;
            if (::readlink(path.c_str(), target, sizeof target - 1) > 0 &&
                std::string(target).starts_with("socket:"))
                ++count;
        }
        ::closedir(fds);
    }
    return count;
}

}  // namespace bench
