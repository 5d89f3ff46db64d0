#pragma once
// A page body that scrolls up and down: a frameless scroll area without a sideways bar, on the page
// background, holding one content column at the top, centred across the width. The screen sizes the
// column (a capped width on wide windows) and fills it.

#include <QColor>
#include <QString>

class QScrollArea;
class QWidget;

namespace torvel::kit {

struct ScrollPage {
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
};

// The scroll area is a child of `parent`; the holder behind the column is named `holderName` (its
// background is `background`) and the column `contentName`.
ScrollPage makeScrollPage(QWidget* parent, const QString& holderName, const QString& contentName,
                          const QColor& background);

}  // namespace torvel::kit
