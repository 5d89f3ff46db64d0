#pragma once

#include "platform/engine/encodable_value.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace torvel::models {

// One exercise of a training day, as a day's `exercises` array and the program builder's drafts hold it.
struct WorkoutExercise {
    WorkoutExercise() = default;
    WorkoutExercise(QString exerciseName, QString exerciseId, QStringList repsPerSet, QString notes,
                    QString type, std::optional<qint64> superSetId = std::nullopt)
        : exerciseName(std::move(exerciseName)),
          exerciseId(std::move(exerciseId)),
          repsPerSet(std::move(repsPerSet)),
          notes(std::move(notes)),
          type(std::move(type)),
          superSetId(superSetId) {}

    QString exerciseName;
    QString exerciseId;
    QStringList repsPerSet;  // one entry per set, as typed
    QString notes;
    QString type = QStringLiteral("Normal");  // the set-type key ("normal", "drop_set", "super_set", ...)
    std::optional<qint64> superSetId;         // shared by the consecutive exercises of one group

    // Missing keys read as empty, `type` as "Normal", `superSetId` as no group. Throws RecordError for a
    // value of the wrong kind (a real-number `superSetId` included).
    static WorkoutExercise fromMap(const platform::engine::EncodableMap& map);
    // All six keys; `superSetId` is null outside a group.
    platform::engine::EncodableMap toMap() const;

    bool operator==(const WorkoutExercise&) const = default;
};

}  // namespace torvel::models
