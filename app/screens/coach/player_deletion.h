#pragma once
// Removes a player and everything that belongs to him: his programs with their days, his diet and
// supplement plans, his help requests, his measurements and progress reports, then his own document, and
// the stored pictures those documents name. Deletions go in write batches of at most 400 (CascadeBatch);
// the player's document rides uncounted in the last one.
//
// A picture is deleted only after the batch that deletes its document has been committed, so a failure
// part-way leaves every remaining report with its picture, and the player's document (in the last batch)
// still there: the coach sees the player and can start the deletion again. The sign-in account and the
// gym's counters are never touched.

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace torvel::coach {

struct PlayerDeletionProgress {
    int committedBatches = 0;
    int deletedDocuments = 0;
    int deletedFiles = 0;
};

struct PlayerDeletionResult {
    PlayerDeletionProgress totals;
    std::vector<std::size_t> batchSizes;  // deletions per committed batch, in order
};

using PlayerDeletionProgressFunction = std::function<void(const PlayerDeletionProgress&)>;

// Runs the cascade for the player with this document id; `profileUrl` is the photo of the record the
// coach opened. Throws the store's error when a read or a commit fails.
QCoro::Task<PlayerDeletionResult> deletePlayerFully(QString playerId, std::optional<QString> profileUrl,
                                                    PlayerDeletionProgressFunction progress = {});

// Whether an address is one of the file store's own download addresses: its host is exactly the store's
// host word (an outside link that merely mentions the word is not).
bool isFileStoreAddress(const QString& url);

// Deletes the stored file behind the address when it is one of the file store's own; an empty or outside
// address does nothing. A failed deletion (the file already gone) is logged. Answers whether a file went.
QCoro::Task<bool> safeDeleteImage(std::optional<QString> url);

}  // namespace torvel::coach
