#pragma once
// Texts another user may store where the coach's screens show them: markup, entities, a right-to-left
// override and a megabyte. Each shows as typed (never as rich text), cut to a length a label lays out at
// once, and set apart inside sentences.

#include <gtest/gtest.h>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

struct HostileText {
    const char* name;
    QString text;
};

inline const std::vector<HostileText>& hostileTexts() {
    static const std::vector<HostileText> texts{
        {"Markup", QStringLiteral("<b>Oats</b> 50g <a href=\"https://x.example\">link</a>")},
        {"Picture", QStringLiteral("<img src=\"file:///etc/passwd\"><h1>Big</h1>")},
        {"Entities", QStringLiteral("&lt;tag&gt; &amp; &#169;")},
        {"RightToLeftOverride", QStringLiteral("Sami \u202Egnp.exe")},
        {"Megabyte", QString(1 << 20, QLatin1Char('M'))},
    };
    return texts;
}

// What a label may show of `typed`: all of it, or a beginning of it ending in an ellipsis, never longer
// than a few thousand characters.
inline bool showsAsTyped(const QString& shown, const QString& typed) {
    if (shown.contains(typed))
        return true;
    if (!shown.endsWith(QChar(0x2026)) || shown.size() > 4000)
        return false;
    const QString start = shown.left(shown.size() - 1);
    return !start.isEmpty() && typed.contains(start.right(std::min<qsizetype>(start.size(), 500)));
}

// The label `name` under `root` shows `typed` as plain text, as `showsAsTyped` allows.
inline void expectShownAsTyped(QWidget* root, const char* name, const QString& typed) {
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    EXPECT_TRUE(showsAsTyped(label->text(), typed)) << name << ": " << label->text().left(80).toStdString();
}
