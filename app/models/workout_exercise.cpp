#include "app/models/workout_exercise.h"

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"

namespace torvel::models {

using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
namespace key = workout_exercise_keys;

WorkoutExercise WorkoutExercise::fromMap(const EncodableMap& map) {
    const DocumentReader read("WorkoutExercise", map);
    return WorkoutExercise(read.text(key::kExerciseName), read.text(key::kExerciseId),
                           read.textList(key::kRepsPerSet), read.text(key::kNotes),
                           read.text(key::kType, QString::fromLatin1(defaults::kExerciseType)),
                           read.optionalInteger(key::kSuperSetId));
}

EncodableMap WorkoutExercise::toMap() const {
    return EncodableMap{
        {key::kExerciseName, encodeText(exerciseName)},
        {key::kExerciseId, encodeText(exerciseId)},
        {key::kRepsPerSet, encodeTextList(repsPerSet)},
        {key::kNotes, encodeText(notes)},
        {key::kType, encodeText(type)},
        {key::kSuperSetId, superSetId ? EncodableValue(std::int64_t{*superSetId}) : EncodableValue()},
    };
}

}  // namespace torvel::models
