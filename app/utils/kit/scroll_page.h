#pragma once
// A page body that scrolls up and down: a frameless scroll area without a sideways bar, on the page
// background, holding one content column at the top, centred across the width. The screen sizes the
// column (a capped width on wide windows) and fills it.

#include <QColor>
#include <QString>

class QScrollArea;
class QWidget;

class QLabel;
class QLineEdit;

namespace torvel::kit {

// The widest a content column grows on wide windows, in logical pixels: forms and lists.
inline constexpr int kFormWidth = 720;
inline constexpr int kListWidth = 1200;

struct ScrollPage {
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
};

// The scroll area is a child of `parent`; the holder behind the column is named `holderName` (its
// background is `background`) and the column `contentName`.
ScrollPage makeScrollPage(QWidget* parent, const QString& holderName, const QString& contentName,
                          const QColor& background);

// Keeps the page's column `cap` logical pixels wide at the window's scale, or as wide as the viewport when
// that is less (the column's own margins pad it), centred; it follows every resize of the viewport.
void capContentWidth(const ScrollPage& page, int cap);

// After a failed check of a form: scrolls whatever scrolls around `field` (a page, a dialog's body) until
// the field shows with its label and its note, and gives it the keyboard focus. A form passes the first
// field in error, in reading order.
void revealField(QWidget* field);

// A field's error under it goes as soon as the user edits the field: what it said no longer holds.
void clearErrorOnEdit(QLineEdit* field, QLabel* error);

}  // namespace torvel::kit
