#pragma once
// A fault brought about again and again while desktops commit batches, and what must hold afterwards: two
// desktops commit straight to their server, one through the program's offline cache (with an increment in
// each batch), and listeners follow the collection. Each round waits until every writer has had a few
// batches acknowledged since the fault last ended, however slow the machine, and only then brings it about
// again. Afterwards every acknowledged batch is there, once and whole, the cached desktop's queue is empty,
// its increments counted once each, and every listener caught up without a doubled or lost change.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud/store/document_store.h"

namespace testsupport {

struct BatchDrill {
    // What the desktops commit through; the drill takes them.
    std::unique_ptr<platform::cloud::DocumentStore> cachedWriter;
    std::string cachedWriterCache;                                                 // its offline cache file
    std::vector<std::unique_ptr<platform::cloud::DocumentBackend>> directWriters;  // two
    std::vector<std::pair<std::string, std::unique_ptr<platform::cloud::DocumentStore>>> listeners;
    // How many batches `cache` still holds to send.
    std::function<std::int64_t(const std::string& cache)> pendingIn;
    // The first column of `sql`'s rows, read on the project's database as its owner.
    std::function<std::vector<std::string>(const std::string& sql)> column;
    // Brings the fault about and ends it again.
    std::function<void()> fault;
    int rounds = 3;
};

// A store as the drill's desktops open theirs: looking for changes every 50 ms.
std::unique_ptr<platform::cloud::DocumentStore> openDrillStore(
    platform::cloud::DocumentStore::BackendFactory factory);

// Runs the drill and checks what must hold, with gtest's expectations.
void runBatchDrill(BatchDrill drill);

}  // namespace testsupport
