#pragma once
// Text from other users as a screen shows it: set apart from the direction around it, and cut to a length
// a label lays out at once (the stored value stays as it is).

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace torvel {

// A text set apart from the direction around it: a name, a date or a phone number inside a sentence of
// the other direction keeps its own order and never reorders the sentence (a right-to-left override
// inside it ends with it).
inline QString isolated(const QString& text) {
    // The direction of its first letter, left to right without one (a phone number); Qt's first-strong
    // isolate falls back to the paragraph's direction instead, so the isolate is chosen here. Isolate marks
    // of the text's own are taken out so that none can close this isolate early; the pop closes every
    // embedding or override the text leaves open.
    QString inner = text;
    inner.remove(QChar(0x2066)).remove(QChar(0x2067)).remove(QChar(0x2068)).remove(QChar(0x2069));
    return QChar(inner.isRightToLeft() ? 0x2067 : 0x2066) + inner + QChar(0x2069);
}

// The longest stored text a label shows whole; a name or a note of megabytes would stall the window.
inline constexpr int kLongestShownText = 2000;

// `text` cut after at most `longest` characters, at a whole character, with an ellipsis when cut.
inline QString shortened(const QString& text, int longest = kLongestShownText) {
    if (text.size() <= longest)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(longest);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, graphemes.position())) + QChar(0x2026);
}

}  // namespace torvel
