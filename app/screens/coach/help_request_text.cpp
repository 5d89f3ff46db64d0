/*
 * Turns the player and exercise names stored in a help request into the coach's notice line.
 * shownTextField converts only a bounded prefix of each stored value, then shortens it.
 * helpNoticeBody isolates both names before setting them into the translated sentence.
 */
#include "app/screens/coach/help_request_text.h"

#include "app/utils/shown_text.h"
#include "platform/toolkit/localization.h"

namespace torvel::coach {

namespace toolkit = platform::toolkit;

QString shortenedForDisplay(const QString& text, int maxLength) {
    return shortened(text, maxLength);
}

QString shownTextField(const cloud::EncodableMap& request, const char* key, const QString& fallback) {
    const auto found = request.find(cloud::EncodableValue(std::string(key)));
    if (found == request.end() || !found->second.is<std::string>())
        return fallback;
    const std::string& stored = found->second.as<std::string>();
    // A character takes at most four bytes: more than that many bytes per shown character is never read.
    const std::size_t enough = static_cast<std::size_t>(kMaxShownNameLength + 1) * 4;
    if (stored.size() <= enough)
        return shortenedForDisplay(QString::fromStdString(stored));
    std::size_t end = enough;
    // UTF-8 continuation bytes have the top bits 10; stepping back to a lead byte keeps the cut
    // off a partial character. Reading stored[end] is in range here because the size exceeds
    // `enough`.
    while (end > 0 && (static_cast<unsigned char>(stored[end]) & 0xC0) == 0x80)
        --end;  // back to the first byte of a character
    return shortenedForDisplay(QString::fromUtf8(stored.data(), static_cast<qsizetype>(end)));
}

QString isolatedName(const QString& text) {
    return isolated(text);
}

QString helpNoticeBody(const cloud::EncodableMap& request) {
    const QString player =
        shownTextField(request, "playerName", toolkit::tr(QStringLiteral("default_player_name")));
    const QString exercise =
        shownTextField(request, "exerciseName", toolkit::tr(QStringLiteral("default_exercise_name")));
    return toolkit::tr(QStringLiteral("help_notice_body"),
                       {{QStringLiteral("player"), isolatedName(player)},
                        {QStringLiteral("exercise"), isolatedName(exercise)}});
}

}  // namespace torvel::coach
