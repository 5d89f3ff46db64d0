/*
 * Builds pieces that both plan editors reuse: a lock page made once by makeLockPage, then sized by
 * scaleLockPage and worded by retranslateLockPage, which take the LockPage by value because it
 * holds only pointers to widgets the page owns. The other helpers keep no state: the signed-in id,
 * the end-date sentence, two line-drawn icons, reading-start alignment, a text box sized by lines
 * and the editors' field style.
 */
#include "app/screens/nutrition/editor_parts.h"

#include <QDate>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/utils/date_text.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/shown_text.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel::nutrition {

namespace toolkit = platform::toolkit;

// Every widget is a child of the page, so deleting lock.page frees them all; the texts stay empty
// until retranslateLockPage runs.
LockPage makeLockPage(QWidget* parent) {
    LockPage lock;
    lock.page = new QWidget(parent);
    lock.page->setObjectName(QStringLiteral("lockPage"));
    auto* column = new QVBoxLayout(lock.page);
    lock.icon = new QLabel(lock.page);
    lock.icon->setAlignment(Qt::AlignCenter);
    lock.title = new QLabel(lock.page);
    lock.title->setObjectName(QStringLiteral("lockTitle"));
    lock.title->setAlignment(Qt::AlignCenter);
    lock.text = new QLabel(lock.page);
    lock.text->setObjectName(QStringLiteral("lockText"));
    lock.text->setAlignment(Qt::AlignCenter);
    lock.text->setWordWrap(true);
    lock.back = new QPushButton(lock.page);
    lock.back->setObjectName(QStringLiteral("lockBackButton"));
    // Equal stretches above and below keep the group centred vertically at any height.
    column->addStretch(1);
    column->addWidget(lock.icon);
    column->addWidget(lock.title);
    column->addWidget(lock.text);
    column->addWidget(lock.back, 0, Qt::AlignCenter);
    column->addStretch(1);
    return lock;
}

void scaleLockPage(const LockPage& lock, const QColor& accent, double scale) {
    const int icon = kit::px(80, scale);
    lock.icon->setPixmap(icons::lock(kit::grey(500), icon).pixmap(icon, icon));
    QFont title = toolkit::Theme::headline(scale);
    lock.title->setFont(title);
    lock.text->setFont(toolkit::Theme::bodyLarge(scale));
    kit::setTextColor(lock.text, kit::grey(700));
    lock.text->setContentsMargins(kit::space(6, scale), kit::space(2, scale), kit::space(6, scale),
                                  kit::space(4, scale));
    lock.back->setFont(toolkit::Theme::labelLarge(scale));
    lock.back->setMinimumSize(kit::px(140, scale), kit::px(40, scale));
    lock.back->setStyleSheet(kit::filledButtonStyle(accent, scale));
    lock.page->layout()->setSpacing(kit::space(3, scale));
}

void retranslateLockPage(const LockPage& lock, const QString& reason) {
    lock.title->setText(toolkit::tr(QStringLiteral("service_unavailable")));
    lock.text->setText(reason);
    kit::setShownText(lock.back, toolkit::tr(QStringLiteral("btn_back")));
}

QString signedInId() {
    const auto& user = cloud::Auth::instance().currentUser();
    return user ? user->uid : QString();
}

QString endDateText(const char* key, const QDate& date) {
    // Wrapping the ISO date with isolated keeps its digits and separators in their own order
    // inside a right-to-left sentence.
    return toolkit::tr(QString::fromLatin1(key), {{QStringLiteral("date"), isolated(isoDateText(date))}});
}

namespace {

// A rounded square for the front sheet and an open outline, shifted up and left, for the sheet
// behind it; the colour argument is not used.
void drawCopy(QPainter& painter, const QColor&) {
    painter.drawRoundedRect(QRectF(8, 8, 12, 12), 2, 2);
    painter.drawPolyline(QPolygonF({QPointF(16, 4), QPointF(6, 4), QPointF(4, 6), QPointF(4, 16)}));
}

}  // namespace

QPixmap copyGlyph(const QColor& color, int size, qreal ratio) {
    return kit::lineIcon(color, size, ratio, drawCopy);
}

QIcon copyIcon(const QColor& color, int size) {
    return kit::lineIconSet(color, size, drawCopy);
}

QIcon refreshIcon(const QColor& color, int size) {
    return kit::lineIconSet(color, size, [](QPainter& painter, const QColor&) {
        // Angles are in sixteenths of a degree: the arc starts at 60 degrees and sweeps 290, and
        // the arrowhead polyline sits where the arc starts.
        painter.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
        painter.drawPolyline(QPolygonF({QPointF(15, 3), QPointF(17, 7), QPointF(13, 9)}));
    });
}

Qt::Alignment readingStart(const QWidget* widget) {
    const bool rtl = widget->layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from mirroring left and right, so the side is chosen here from the
    // widget's own layout direction.
    return Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

void fitLines(QPlainTextEdit* edit, int lines) {
    // The theme's style sheet sets a minimum height when the field is polished: polish first, so that the
    // height given here is the one that stays.
    edit->ensurePolished();
    const QFontMetrics metrics(edit->font());
    const int margin = static_cast<int>(edit->document()->documentMargin());
    // The height is the lines at the font's line spacing, plus the document margin and the frame
    // on both sides, plus 4: line spacing 20, three lines, margin 4 and frame 1 give 60 + 8 + 2 +
    // 4 = 74.
    edit->setFixedHeight(metrics.lineSpacing() * lines + 2 * margin + 2 * edit->frameWidth() + 4);
}

QString editorFieldStyle(double scale) {
    // The first arg fills %1 and %2 with the white background and grey outline; the next two fill
    // the radius %3 and the padding %4.
    return QStringLiteral(
               "QPlainTextEdit, QLineEdit { background: %1; border: 1px solid %2; border-radius: %3px;"
               " padding: %4px; }")
        .arg(kit::css(kit::white()), kit::css(kit::grey(400)))
        .arg(kit::radiusMedium(scale))
        .arg(kit::space(1, scale));
}

}  // namespace torvel::nutrition
