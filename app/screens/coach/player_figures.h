#pragma once
// The figures a player's record may hold: what the player form accepts and stores, and what the calorie
// calculator reads back from it (one set of ranges, so that a stored player always passes the calculator).

#include <QtGlobal>

namespace torvel::coach {

inline constexpr qint64 kMinAge = 5;
inline constexpr qint64 kMaxAge = 100;
inline constexpr double kMinWeight = 20.0;   // kg
inline constexpr double kMaxWeight = 350.0;  // kg
inline constexpr double kMinHeight = 50.0;   // cm
inline constexpr double kMaxHeight = 250.0;  // cm

}  // namespace torvel::coach
