#pragma once
// Text set apart from the direction around it, so a date, a number run or a Latin name keeps its own order
// inside an Arabic sentence (and an Arabic name inside an English one).

#include <QChar>
#include <QString>

namespace torvel {

inline QString isolated(const QString& text) {
    // The direction of its first letter, left to right without one (a phone number); Qt's first-strong
    // isolate falls back to the paragraph's direction instead, so the isolate is chosen here.
    return QChar(text.isRightToLeft() ? 0x2067 : 0x2066) + text + QChar(0x2069);
}

}  // namespace torvel
