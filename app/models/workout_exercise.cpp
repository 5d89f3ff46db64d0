/*
 * Converts one exercise between its stored map and WorkoutExercise: fromMap reads each key through
 * a DocumentReader, giving defaults for absent keys, and toMap writes back the same six keys
 * fromMap reads.
 */
#include "app/models/workout_exercise.h"

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"

namespace torvel::models {

using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
namespace exercise_key = workout_exercise_keys;

WorkoutExercise WorkoutExercise::fromMap(const EncodableMap& map) {
    const DocumentReader read("WorkoutExercise", map);
    return WorkoutExercise(read.text(exercise_key::kExerciseName), read.text(exercise_key::kExerciseId),
                           read.textList(exercise_key::kRepsPerSet), read.text(exercise_key::kNotes),
                           read.text(exercise_key::kType, QString::fromLatin1(defaults::kExerciseType)),
                           read.optionalInteger(exercise_key::kSuperSetId));
}

EncodableMap WorkoutExercise::toMap() const {
    // superSetId is written as an integer inside a group and as an explicit null otherwise, so
    // every map carries all six keys.
    return EncodableMap{
        {exercise_key::kExerciseName, encodeText(exerciseName)},
        {exercise_key::kExerciseId, encodeText(exerciseId)},
        {exercise_key::kRepsPerSet, encodeTextList(repsPerSet)},
        {exercise_key::kNotes, encodeText(notes)},
        {exercise_key::kType, encodeText(type)},
        {exercise_key::kSuperSetId, superSetId ? EncodableValue(std::int64_t{*superSetId}) : EncodableValue()},
    };
}

}  // namespace torvel::models
