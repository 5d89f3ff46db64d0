#pragma once
// The arithmetic of a gym's plan quotas: what a quota card shows, and how a typed maximum is read.

#include <QString>
#include <optional>

namespace torvel {

struct QuotaState {
    qint64 used = 0;
    qint64 max = 0;
    qint64 remaining = 0;
    double fill = 0.0;       // the bar's filled share, 0 to 1
    bool exhausted = false;  // nothing remains: bar and remaining text turn red
};

// Remaining is the maximum minus the used count, kept within 0..maximum, and the bar fills by used/max up
// to 1; a maximum below 1 leaves nothing remaining and an empty bar.
QuotaState quotaState(qint64 used, qint64 max);

// A typed whole number (surrounding blanks ignored, a sign allowed, zero and negatives as typed), or
// nothing when the text is anything else: empty, a fraction, letters, or beyond the 64-bit range.
std::optional<qint64> parseWholeNumber(const QString& text);
inline qint64 parseQuota(const QString& text, qint64 fallback) {
    return parseWholeNumber(text).value_or(fallback);
}

}  // namespace torvel
