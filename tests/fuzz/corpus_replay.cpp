// The fuzz target of the network's server (fuzz/server_fuzz.cpp) run over a saved corpus with this main in
// place of libFuzzer's: the target starts its server and accounts (LLVMFuzzerInitialize), each input of the
// folder goes through LLVMFuzzerTestOneInput in the order of their names, and the store's invariants are
// checked as the process ends, exactly as in a fuzzing run. A check that fails, or that cannot read the
// store any more (a table or column a migration moved), ends the process with its report. The inputs must
// also reach every check of a batch (fuzz/batch_checks.h), so that a corpus the server has stopped applying
// or refusing cannot pass by checking nothing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/batch_checks.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string reachedText(const torvelfuzz::ChecksReached& before, const torvelfuzz::ChecksReached& now) {
    std::string text;
    const auto add = [&text](const char* what, long long count) {
        if (count > 0)
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add("refused", now.refused - before.refused);
    add("sent again", now.repeated - before.repeated);
    add("applied", now.applied - before.applied);
    add("written", now.written - before.written);
    add("deleted", now.deleted - before.deleted);
    add("applied in a call of queued batches", now.appliedInACall - before.appliedInACall);
    return text.empty() ? "no batch" : text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs in %s\n", argv[1]);
        return 1;
    }

    // The target's application keeps them to the end, after main has returned.
    static int targetArgc = 1;
    static char** targetArgv = argv;
    LLVMFuzzerInitialize(&targetArgc, &targetArgv);
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::printf("%s ...", path.filename().c_str());
        std::fflush(stdout);
        const torvelfuzz::ChecksReached before = torvelfuzz::checksReached();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::printf(" %s\n", reachedText(before, torvelfuzz::checksReached()).c_str());
        std::fflush(stdout);
    }

    const torvelfuzz::ChecksReached& reached = torvelfuzz::checksReached();
    std::printf("%zu inputs: %s\n", inputs.size(), reachedText({}, reached).c_str());
    std::fflush(stdout);
    const std::vector<std::pair<const char*, long long>> needed = {
        {"a refused batch", reached.refused},
        {"a batch sent again", reached.repeated},
        {"an applied batch", reached.applied},
        {"a document written by a batch", reached.written},
        {"a document deleted by a batch", reached.deleted},
        {"a batch applied by a call of queued batches", reached.appliedInACall}};
    bool missing = false;
    for (const auto& [what, count] : needed) {
        if (count == 0) {
            std::fprintf(
                stderr,
                "the corpus reaches no check of %s: write it again for the server as it stands "
                "(fuzz/seed_writer.cpp chooses its inputs; torvel_server_fuzz_seeds --corpus fuzz/corpus)\n",
                what);
            missing = true;
        }
    }
    // The store's invariants are checked as the process ends (the target's exit handler), which exits with 3
    // when one is broken.
    return missing ? 1 : 0;
}
