/*
 * Doubles and undoes Qt's shortcut mark "&" in texts set on buttons, actions and tabs.
 */
#include "app/utils/kit/shown_label.h"

#include <QAbstractButton>
#include <QAction>
#include <QTabBar>
#include <QTabWidget>

namespace torvel::kit {

QString shownLabel(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return shown;
}

QString labelOf(const QString& buttonText) {
    QString shown;
    shown.reserve(buttonText.size());
    // "A && B &x" gives "A & B x": the pair becomes one "&", the lone mark before x is dropped,
    // and so is a trailing lone "&".
    for (qsizetype i = 0; i < buttonText.size(); ++i) {
        if (buttonText[i] != QLatin1Char('&')) {
            shown += buttonText[i];
        } else if (i + 1 < buttonText.size() && buttonText[i + 1] == QLatin1Char('&')) {
            shown += QLatin1Char('&');
            // Skips the second "&" of the pair so it is not read as a new mark.
            ++i;
        }
    }
    return shown;
}

void setShownText(QAbstractButton* button, const QString& text) {
    // Every setter goes through shownLabel, so a lone "&" is stored doubled.
    button->setText(shownLabel(text));
}

void setShownText(QAction* action, const QString& text) {
    action->setText(shownLabel(text));
}

void setShownTabText(QTabWidget* tabs, int index, const QString& text) {
    tabs->setTabText(index, shownLabel(text));
}

void setShownTabText(QTabBar* tabs, int index, const QString& text) {
    tabs->setTabText(index, shownLabel(text));
}

}  // namespace torvel::kit
