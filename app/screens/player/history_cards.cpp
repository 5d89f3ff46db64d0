/*
 * Builds the archive cards' pieces from plain Qt widgets, sized through kit::px with the caller's
 * scale. foldingCard makes a frame whose tappable header holds a badge on a disc, a title, an
 * optional subtitle and a chevron. Tapping the header shows or hides a body that starts hidden. It
 * returns the frame and the body's layout, and callers add rows to that layout. mealItem and
 * dateChip return tinted blocks of text with no parent.
 */
#include "app/screens/player/history_cards.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/screens/player/player_rules.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/tappable_frame.h"

namespace torvel::player {

FoldingCard foldingCard(const kit::GlyphLabel::GlyphPainter& badge, const QColor& badgeColor,
                        const QString& title, QWidget* subtitle, double scale, QWidget* parent) {
    auto* card = new QFrame(parent);
    auto* column = new QVBoxLayout(card);
    auto* head = new TappableFrame(card);
    head->setObjectName(QStringLiteral("historyCardHead"));
    auto* row = new QHBoxLayout(head);
    auto* icon = new QLabel(head);
    icon->setObjectName(QStringLiteral("historyCardBadge"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(kit::px(44, scale), kit::px(44, scale));
    // The glyph's ink comes from kit::readableOn, given white, the badge colour and 3.0, so it is
    // drawn in a colour chosen against its own disc.
    icon->setPixmap(kit::glyphOnDisc(
        badgeColor, kit::px(44, scale), 2.0,
        [&](int size, qreal ratio) {
            return badge(kit::readableOn(kit::white(), badgeColor, 3.0), size, ratio);
        },
        0.1, 0.5));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    auto* name = new QLabel(title, head);
    name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(16, scale)));
    texts->addWidget(name);
    // The subtitle is reparented into the header so the card owns and deletes it. A null subtitle
    // leaves a title-only header.
    if (subtitle != nullptr) {
        subtitle->setParent(head);
        texts->addWidget(subtitle, 0, Qt::AlignLeading);
    }
    row->addLayout(texts, 1);
    auto* arrow = new QLabel(head);
    arrow->setObjectName(QStringLiteral("historyCardChevron"));
    arrow->setPixmap(kit::lineIcon(kit::grey(600), kit::px(20, scale), 2.0, [](QPainter& p, const QColor&) {
        p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
    }));
    row->addWidget(arrow);
    // Every child ignores the mouse so that a tap anywhere on the header reaches the
    // TappableFrame. This runs after all header children exist. A child added to head later would
    // catch taps itself.
    for (QWidget* child : head->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    head->setMinimumHeight(kit::px(64, scale));
    column->addWidget(head);
    auto* bodyWidget = new QWidget(card);
    bodyWidget->setObjectName(QStringLiteral("historyCardBody"));
    auto* body = new QVBoxLayout(bodyWidget);
    // The body starts folded. Each tap flips its visibility, so the card opens and closes in turn.
    bodyWidget->setVisible(false);
    column->addWidget(bodyWidget);
    head->setOnTap([bodyWidget] { bodyWidget->setVisible(!bodyWidget->isVisible()); });
    return {card, body};
}

QWidget* mealItem(const kit::GlyphLabel::GlyphPainter& glyph, const QString& label, const QString& text,
                  const QColor& color, double scale) {
    // An empty text gives nullptr, which callers must check before adding it to a layout.
    if (text.isEmpty())
        return nullptr;
    // Created without a parent; it belongs to whatever layout or widget the caller adds it to.
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("mealItem"));
    // The id selector keeps the tint off the child labels. The fill is the colour at 0.05 alpha
    // and the border at 0.2, with a 10 px radius before scaling.
    box->setStyleSheet(
        QStringLiteral("#mealItem { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(kit::css(color, 0.05), kit::css(color, 0.2))
            .arg(kit::px(10, scale)));
    auto* column = new QVBoxLayout(box);
    const int pad = kit::px(12, scale);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(kit::px(4, scale));
    auto* title = new kit::GlyphLabel(glyph, label, box);
    title->setObjectName(QStringLiteral("mealItemTitle"));
    QFont bold = title->label()->font();
    bold.setBold(true);
    bold.setPixelSize(kit::px(14, scale));
    title->label()->setFont(bold);
    // The title's glyph and text take a colour kit::readableOn picks from white against the row's
    // colour.
    title->setColor(kit::readableOn(kit::white(), color));
    column->addWidget(title);
    // The coach's text as he typed it, never read as markup, starting at the page's reading start.
    auto* body = new QLabel(inPageDirection(isolatedText(text), QGuiApplication::layoutDirection()), box);
    body->setObjectName(QStringLiteral("mealItemText"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px;").arg(kit::css(kit::grey(900))).arg(kit::px(14, scale)));
    column->addWidget(body);
    return box;
}

QWidget* dateChip(const QString& text, const QColor& color, double scale) {
    auto* chip = new kit::GlyphLabel(
        [](const QColor& ink, int size, qreal ratio) {
            return app_icons::glyph(app_icons::Glyph::Calendar, ink, size, ratio);
        },
        text);
    chip->setObjectName(QStringLiteral("historyDatesChip"));
    // Needed for the style sheet's background and rounded corners to be painted on this widget
    // itself.
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#historyDatesChip { background: %1; border-radius: %2px; }")
                            .arg(kit::css(color, 0.1))
                            .arg(kit::px(8, scale)));
    // Padding is 8 px at the sides and 3 px above and below, before scaling.
    chip->layout()->setContentsMargins(kit::px(8, scale), kit::px(3, scale), kit::px(8, scale),
                                       kit::px(3, scale));
    chip->label()->setObjectName(QStringLiteral("historyDates"));
    QFont font = chip->label()->font();
    font.setWeight(QFont::DemiBold);
    font.setPixelSize(kit::px(12, scale));
    chip->label()->setFont(font);
    // The dates stay on one line, so a narrow parent cannot break them.
    chip->label()->setWordWrap(false);
    chip->setColor(kit::readableOn(kit::white(), color));
    return chip;
}

}  // namespace torvel::player
