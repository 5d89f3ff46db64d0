// A second process on a store file, driven by the tests:
//   store_peer write <db> <document> <field> <int>   sets the document to {field: int}
//   store_peer watch <db> <document>                 prints "ready" once listening, exits 0 once the document
//                                                    exists (2 if it never appears)
//   store_peer crash <db> <writes> <dieAfter>        dies abruptly in the middle of committing a batch

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/cloud/store/document_store.h"

using namespace platform::cloud;

int main(int argc, char** argv) {
    if (argc < 4)
        return 64;
    const std::string mode = argv[1];
    const std::string database = argv[2];
    DocumentStoreOptions options;
    if (mode == "crash") {
        const long dieAfter = std::atol(argv[4]);
        options.backend.afterWriteApplied = [dieAfter](std::size_t index) {
            if (static_cast<long>(index) == dieAfter)
                _exit(3);
        };
    }
    auto opened = DocumentStore::open(database, options);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 1;
    }
    auto& store = *opened.value();

    if (mode == "write" && argc == 6) {
        EncodableMap data{{EncodableValue(argv[4]), EncodableValue(std::int64_t{std::atoll(argv[5])})}};
        return store.set(argv[3], data).ok() ? 0 : 1;
    }
    if (mode == "crash" && argc == 5) {
        std::vector<Write> writes;
        for (long i = 0; i < std::atol(argv[3]); ++i) {
            writes.push_back(
                Write::set("crash/d" + std::to_string(i), EncodableMap{{EncodableValue("i"), i}}));
        }
        (void)store.commit(writes);
        return 0;  // only reached when the hook did not fire
    }
    if (mode == "watch") {
        std::mutex mutex;
        std::condition_variable seen;
        bool first = true;
        bool exists = false;
        auto registration = store.listenDocument(argv[3], [&](const DocumentListenSnapshot& snapshot) {
            std::lock_guard lock(mutex);
            if (first) {
                std::printf("ready\n");
                std::fflush(stdout);
                first = false;
            }
            exists = snapshot.document.exists;
            seen.notify_all();
        });
        if (!registration)
            return 1;
        std::unique_lock lock(mutex);
        return seen.wait_for(lock, std::chrono::seconds(20), [&] { return exists; }) ? 0 : 2;
    }
    return 64;
}
