#pragma once
// The muscle group of an exercise, as the library groups exercises: the document's `targetMuscle` made
// into one key. The library tab counts exercises by this key and the library list filters by it, so that
// a tile and the list it opens always hold the same exercises.

#include <QString>

#include "platform/engine/encodable_value.h"

namespace torvel::models {

inline constexpr char kOtherMuscle[] = "other";

// `targetMuscle` as text, white space trimmed, lower case; "other" when the key is missing, null or blank.
// A number or a flag is written out as text; any other kind reads as "other".
QString muscleKeyOf(const platform::engine::EncodableValue& targetMuscle);
QString muscleKeyOf(const platform::engine::EncodableMap& exercise);

// The fixed Arabic label of a muscle key (trimmed and lower-cased first); an unknown key is returned as
// it was given.
QString muscleLabel(const QString& key);

}  // namespace torvel::models
