#pragma once
// What the two plan editors share: the page that locks an editor, the signed-in coach's id, the red
// message of a failed step.

#include <QColor>
#include <QDate>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace torvel::nutrition {

// A lock icon, the heading "service_unavailable", the reason and a back button.
struct LockPage {
    QWidget* page = nullptr;
    QLabel* icon = nullptr;
    QLabel* title = nullptr;
    QLabel* text = nullptr;
    QPushButton* back = nullptr;
};
LockPage makeLockPage(QWidget* parent);
void scaleLockPage(const LockPage& lock, const QColor& accent, double scale);
void retranslateLockPage(const LockPage& lock, const QString& reason);

// The signed-in account's id, empty when nobody is signed in.
QString signedInId();

// A sentence under the duration field: the plan ends on `date`.
QString endDateText(const char* key, const QDate& date);

// Two overlapping sheets: the copy glyph of the copy buttons and rows.
QPixmap copyGlyph(const QColor& color, int size, qreal ratio = 1.0);
QIcon copyIcon(const QColor& color, int size);
// A circular arrow: the refresh action of the histories' top bar.
QIcon refreshIcon(const QColor& color, int size);
// Text alignment at the reading start of the page, whatever the script of the text.
Qt::Alignment readingStart(const QWidget* widget);

// A plain text box `lines` lines high in its current font.
void fitLines(QPlainTextEdit* edit, int lines);
// The editors' text fields: white, outlined, rounded.
QString editorFieldStyle(double scale);

}  // namespace torvel::nutrition
