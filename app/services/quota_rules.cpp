/*
 * Derives a quota card's figures from the used count and the maximum, and reads typed whole
 * numbers with a character check before converting them.
 */
#include "app/services/quota_rules.h"

#include <algorithm>

namespace torvel {

QuotaState quotaState(qint64 used, qint64 max) {
    QuotaState state;
    state.used = used;
    state.max = max;
    if (max >= 1) {
        // With used 7 and max 5, remaining is clamp(-2, 0, 5) = 0 and fill is clamp(1.4) = 1.0, so
        // the card is exhausted.
        state.remaining = std::clamp<qint64>(max - used, 0, max);
        state.fill = std::clamp(static_cast<double>(used) / static_cast<double>(max), 0.0, 1.0);
    }
    // With max 0 the branch is skipped and remaining stays 0, so the state is exhausted.
    state.exhausted = state.remaining <= 0;
    return state;
}

std::optional<qint64> parseWholeNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    int start = trimmed.front() == QLatin1Char('+') || trimmed.front() == QLatin1Char('-') ? 1 : 0;
    if (start == trimmed.size())
        return std::nullopt;
    for (int i = start; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // ok is false when the digits overflow, as in "9223372036854775808".
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace torvel
