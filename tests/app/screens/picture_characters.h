#pragma once
// Finds picture characters (emoji, dingbats, pictographic symbols) in what a screen shows as text: labels,
// buttons and field hints. Used as icons they draw differently on every desktop, as empty boxes where no
// colour emoji font is installed, and never in the theme's colours; screens draw line icons instead.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <string>

namespace torvel::testing {

inline bool isPictureCharacter(char32_t c) {
    // The arrows inside date spans (U+27A1, U+2B05) are letters of those texts, drawn as text by every font.
    if (c == 0x27A1 || c == 0x2B05)
        return false;
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) ||
           c == 0x25B6 || c == 0x21C4 || c == 0x2197 || c == 0x2315 || c == 0xFE0F;
}

inline bool hasPictureCharacter(const QString& text) {
    for (char32_t c : text.toUcs4())
        if (isPictureCharacter(c))
            return true;
    return false;
}

// "objectName: text" of every label, button and field hint under `root` that holds a picture character,
// one a line; empty when there is none.
inline std::string pictureTextsIn(const QWidget* root) {
    QStringList found;
    auto check = [&](const QObject* owner, const QString& text) {
        if (hasPictureCharacter(text))
            found << owner->objectName() + QStringLiteral(": ") + text;
    };
    for (const QLabel* label : root->findChildren<QLabel*>())
        check(label, label->text());
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>())
        check(button, button->text());
    for (const QLineEdit* field : root->findChildren<QLineEdit*>())
        check(field, field->placeholderText());
    return found.join(QLatin1Char('\n')).toStdString();
}

}  // namespace torvel::testing
