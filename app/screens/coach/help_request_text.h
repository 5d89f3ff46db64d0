#pragma once
// What the coach's screens show of a help request: the player's and the exercise's names as the player's
// app stored them, which any player can fill with anything. A name is read only up to a length a line can
// show (the stored value stays whole), and a name set inside a sentence is isolated, so that markup stays
// text and a direction override inside it ends with the name instead of turning the rest of the sentence.

#include <QString>

#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::coach {

// The longest name shown, in characters; longer ones end in an ellipsis.
inline constexpr int kMaxShownNameLength = 80;

// `text` cut to `maxLength` characters (never inside a character) with an ellipsis when it was longer.
QString shortenedForDisplay(const QString& text, int maxLength = kMaxShownNameLength);

// The text field `key` of a request, shortened for display, read without converting more of a huge value
// than is shown; `fallback` when the field is missing or not text.
QString shownTextField(const cloud::EncodableMap& request, const char* key, const QString& fallback);

// `text` as one directional unit inside a sentence: isolated in the direction of its first letter (left to
// right without one), with any isolate marks of its own taken out so that it cannot close the isolate early.
QString isolatedName(const QString& text);

// The notice's second line: "{player} needs help with {exercise}", both names shortened and isolated, the
// texts of "default_player_name" and "default_exercise_name" for missing ones.
QString helpNoticeBody(const cloud::EncodableMap& request);

}  // namespace torvel::coach
