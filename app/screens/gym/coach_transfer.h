#pragma once
// Deleting a coach hands everything of his to another coach of the branch first: his players, exercises,
// programs, diet and supplement plans move to the receiving coach; an exercise whose trimmed name the
// receiving coach already has is deleted instead. The staff record goes in the last batch.
//
// A stored video is deleted only after the batch that drops its exercise has committed, and only when no
// exercise document still points at the same address (copies made for new coaches share their files).
// So a failure part-way never leaves a document pointing at a missing file, and a re-run finishes the job.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace torvel::gym {

struct TransferResult {
    std::vector<std::size_t> batchSizes;  // operations of each committed batch, in order
    int movedPlayers = 0;
    int movedExercises = 0;
    int deletedExercises = 0;
    int movedPlans = 0;
    QStringList deletedVideos;
};

// Called after each committed batch with the number of batches committed so far.
using TransferProgress = std::function<void(int committedBatches)>;

// Throws the store's error when a read or a commit fails; batches committed before stay committed.
QCoro::Task<TransferResult> transferAndDelete(QString oldCoachId, QString newCoachId, QString profileUrl,
                                              TransferProgress onCommit = {});

// Deletes the stored file behind `url` unless it is no file-store address or an exercise still uses it;
// answers whether it was deleted. Failures are ignored.
QCoro::Task<bool> deleteVideoIfUnused(QString url);

}  // namespace torvel::gym
