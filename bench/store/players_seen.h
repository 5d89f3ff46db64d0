#pragma once
// What an owner's live query of his gym's players has shown of the commits the benchmarks time: each commit
// stamps a player's "weight" with its number.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/cloud/store/document_store.h"

namespace bench {

// The newest stamp seen once `snapshot` has arrived, `seen` being the newest before it: -2 until a first
// snapshot shows all `players` (the offline cache's may come before, with fewer), then at least -1.
inline std::int64_t newestStampSeen(const platform::cloud::QuerySnapshot& snapshot, std::int64_t seen,
                                    std::size_t players) {
    std::int64_t latest = seen;
    for (const auto& change : snapshot.changes) {
        if (const auto* weight = change.document.field("weight"))
            latest = std::max(latest, weight->as<std::int64_t>());
    }
    if (seen >= -1 || snapshot.documents.size() == players)
        return std::max<std::int64_t>(latest, -1);
    return seen;
}

}  // namespace bench
