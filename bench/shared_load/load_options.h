#pragma once
// The load program's options, as its command line gives them (see shared_load_bench.cpp).

#include <cstdlib>
#include <string>

namespace loadbench {

struct Options {
    int gyms = 200;
    int coachDesktops = 2000;
    int playerDesktops = 3000;
    int warmupSeconds = 10;
    int seconds = 90;
    int burstSeconds = 15;
    int faultSeconds = 40;
    int pool = 16;
    int pollMs = 500;
    // The processes the desktops live in, each with the desktops of every gym it is given.
    int clientProcesses = 4;
    bool faults = true;
    // Every player with his account, as the program has them; or only those at a desktop (the others
    // documents only), for a database that cannot carry as many accounts.
    bool everyPlayerAccount = true;
    // Passwords hashed at the servers' real cost, or at the least (accounts made and signed in quickly; what
    // is measured after the desktops connect does not hash).
    bool realHashCost = true;
};

// The options from argv[first] on, as NAME VALUE pairs; answers false, naming the option, for an unknown one.
inline bool parseOptions(int argc, char** argv, int first, Options& options, std::string& unknown) {
    for (int i = first; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string text = argv[i + 1];
        const int value = std::atoi(text.c_str());
        if (name == "--gyms")
            options.gyms = value;
        else if (name == "--coach-desktops")
            options.coachDesktops = value;
        else if (name == "--player-desktops")
            options.playerDesktops = value;
        else if (name == "--warmup-seconds")
            options.warmupSeconds = value;
        else if (name == "--seconds")
            options.seconds = value;
        else if (name == "--burst-seconds")
            options.burstSeconds = value;
        else if (name == "--fault-seconds")
            options.faultSeconds = value;
        else if (name == "--pool")
            options.pool = value;
        else if (name == "--poll-ms")
            options.pollMs = value;
        else if (name == "--client-processes")
            options.clientProcesses = value;
        else if (name == "--faults")
            options.faults = value != 0;
        else if (name == "--player-accounts")
            options.everyPlayerAccount = text != "desktops";
        else if (name == "--password-hash")
            options.realHashCost = text != "least";
        else {
            unknown = name;
            return false;
        }
    }
    return true;
}

}  // namespace loadbench
