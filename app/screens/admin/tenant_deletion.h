#pragma once
// Removes a gym and everything tied to it: its exercises (with their videos), the advertisements aimed at
// it, its players with their progress reports and measurements, its staff records, programs with their
// days, diet and supplement plans, and finally the gym document with its logo. Deletions are queued in
// write batches of at most 400 (CascadeBatch).
//
// A stored file is deleted only after the batch that deletes the last document pointing at it has been
// committed. So a failure part-way leaves every remaining document with its file still in place, and
// running the deletion again on the same gym finds what is left and finishes the job.

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace torvel {

// How far a deletion has come; reported after every committed batch.
struct TenantDeletionProgress {
    int committedBatches = 0;
    int deletedDocuments = 0;
    int deletedFiles = 0;
};

using TenantDeletionProgressFunction = std::function<void(const TenantDeletionProgress&)>;

struct TenantDeletionResult {
    TenantDeletionProgress totals;
    // The number of deletions in each committed batch, in order (the last one may be empty).
    std::vector<std::size_t> batchSizes;
    // Whether the gym document itself still existed and was deleted.
    bool tenantDocumentDeleted = false;
};

// Runs the whole cascade for the gym with this document id. Throws the store's error when a query, a read
// or a commit fails; batches committed before the failure stay committed, together with their files.
QCoro::Task<TenantDeletionResult> deleteTenantFully(QString tenantId,
                                                    TenantDeletionProgressFunction progress = {});

// Deletes the stored file at `url` when it is one of the file store's own download addresses; any other
// address, an empty one and every failure of the deletion are ignored. Answers whether a file went.
QCoro::Task<bool> safeDeleteFile(std::optional<QString> url);

}  // namespace torvel
