#pragma once
// The store's side of the exercise library: deleting an exercise and, when no other exercise still points
// at it, its stored video.

#include <qcoro/qcorotask.h>
#include <QString>

namespace torvel::training {

// Whether any exercise document other than `exceptId` holds `videoUrl`.
QCoro::Task<bool> videoSharedWithOthers(QString videoUrl, QString exceptId);

// What a deletion did, for the screen to report.
struct ExerciseDeletion {
    bool documentDeleted = false;
    bool fileDeleted = false;
    QString error;  // the first failure's text; empty when nothing failed
};

// Deletes the document first; then, only when that worked, the video file behind `videoUrl` when it is a
// download address of the file store and no other exercise holds it. Outside links are left alone.
QCoro::Task<ExerciseDeletion> deleteExercise(QString exerciseId, QString videoUrl);

// Deletes a replaced video file under the same rule (a download address, held by no exercise but
// `exceptId`); answers the failure's text, empty when it worked or had nothing to do.
QCoro::Task<QString> deleteUnsharedVideo(QString videoUrl, QString exceptId);

}  // namespace torvel::training
