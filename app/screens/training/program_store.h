#pragma once
// The store's side of training programs: saving a built program against the gym's quota in one atomic
// commit, and reading a stored program whole for the builder's copies.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

#include "app/screens/training/program_rules.h"
#include "app/services/refusal_text.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::training {

struct ProgramToSave {
    QString title;
    QString playerId;
    QString tenantId;
    int duration = 30;
    int trainingDays = 3;
    int restDays = 1;
    QDateTime startDate;
    OrderedDays<QList<WorkoutExercise>> days;
    OrderedDays<QString> dayTitles;
    QString defaultDayTitle;  // stored for a day the coach never titled
};

// A refusal or failure of a save, its text ready to show.
class ProgramSaveError : public ToldError {
  public:
    using ToldError::ToldError;
};

// Writes the program, one document per training day and the gym's counter raise in one batch that also
// verifies the counter still holds what the quota check read; when another save got in between, the
// check runs again on the new count. Answers the new program's id. Throws ProgramSaveError with the
// translated "err_tenant_data_missing" or "err_quota_exceeded_programs"; a failure of the store as it came.
QCoro::Task<QString> saveProgram(ProgramToSave program);

// A stored program, read whole before anything of it reaches the builder.
struct ProgramCopy {
    QString duration;
    QString trainingDays;
    QString restDays;
    OrderedDays<QString> dayTitles;
    OrderedDays<QList<WorkoutExercise>> days;
};

// The program `programId` with its training days; nothing when it does not exist. A program without
// `duration`, `trainingDays` or `restDays` takes 30, 3 and 1; a day without title takes `untitledDay`.
// Throws when a read fails or a day or an exercise cannot be read.
QCoro::Task<std::optional<ProgramCopy>> loadProgramCopy(QString programId, QString untitledDay);
// The player's program saved last (by `createdAt`); nothing when he has none.
QCoro::Task<std::optional<ProgramCopy>> loadLastProgramCopy(QString playerId, QString untitledDay);

// A program the server refused for good after it waited offline, read back from what its save would have
// written: whose it was and the builder's copy of it. Nothing when the save wrote no program; throws as
// loadProgramCopy does when a part of it cannot be read.
struct RefusedProgram {
    QString playerId;
    ProgramCopy copy;
};
std::optional<RefusedProgram> refusedProgramOf(const cloud::RefusedSave& save, const QString& untitledDay);

}  // namespace torvel::training
