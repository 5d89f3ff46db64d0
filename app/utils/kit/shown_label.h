#pragma once
// Words set on a button, a tab or an action, shown as written. Qt reads an "&" in such a text as the mark of
// a keyboard shortcut and hides it ("Photos & reports" would show "Photos _reports"); the program gives
// none, so every text a translation or a user wrote goes on them through these, which double each "&".

#include <QString>

class QAbstractButton;
class QAction;
class QTabBar;
class QTabWidget;

namespace torvel::kit {

// `text` with each "&" doubled, for a constructor or an API that takes a button's text.
QString shownLabel(const QString& text);
// What a button whose text is `buttonText` shows: each "&&" as one "&", a lone "&" (a shortcut's mark)
// hidden. The kit's buttons that draw their own words read their text through it, as every button does.
QString labelOf(const QString& buttonText);

void setShownText(QAbstractButton* button, const QString& text);
void setShownText(QAction* action, const QString& text);
void setShownTabText(QTabWidget* tabs, int index, const QString& text);
void setShownTabText(QTabBar* tabs, int index, const QString& text);

}  // namespace torvel::kit
