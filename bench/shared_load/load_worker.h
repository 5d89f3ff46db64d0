#pragma once
// A process of the load program's desktops. The program starts several (load_workers.h), each with the
// desktops of the gyms it is given, so that no one process carries all 5,000: in one, every desktop's
// channel shares one gRPC poller and its threads, and the desktops, not the servers, set the pace. All the
// desktops of a gym live in one process, so that whoever hears of a save sits in the process that made it.
//
// It reads its commands from its standard input, a line each, and answers each on its standard output:
// lines of data, then "ok" (see load_worker.cpp). It fails (exit 1, a line on standard error) as the
// program does.

#include <string>
#include <vector>

#include "bench/shared_load/load_network.h"
#include "bench/shared_load/load_options.h"
#include "platform/cloud/remote/server_channel.h"

namespace loadbench {

struct WorkerSetup {
    int index = 0;  // takes the gyms g with g % count == index
    int count = 1;
    platform::cloud::ServerAddress first;   // the even desktops reach it first,
    platform::cloud::ServerAddress second;  // the odd ones this one
    std::string uidsFile;                   // the accounts' uids (writeUids())
    std::string folder;                     // the desktops' session files
    Options options;
};

// Per player of the network, whether he sits at a desktop (the same choice every process makes).
std::vector<bool> playersAtDesktops(const Options& options, Network& network);

// The command line that starts a worker of `program` (argv[0]), and reading it back.
std::vector<std::string> workerArguments(const std::string& program, const WorkerSetup& setup);
bool isWorkerCommandLine(int argc, char** argv);
int workerMain(int argc, char** argv);

}  // namespace loadbench
