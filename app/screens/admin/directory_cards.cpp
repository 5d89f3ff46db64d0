/*
 * Shared helpers for the coach and player directory cards. The two readers turn any exception from
 * the document reader into the caller's fallback. `glyph` sends six of its kinds to the shared gym
 * and app icon sets and paints the other six here, by `draw` on a 24-unit grid through
 * `icons::paintOnGrid`. `makeDelegate` and `setUpList` wire those glyphs and the width-based
 * column rule into the kit's expandable cards. `setPageMargins` sizes the page around the list
 * from the window width.
 */
#include "app/screens/admin/directory_cards.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <exception>

#include "app/models/document_reader.h"
#include "app/screens/admin/admin_gym_icons.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shown_text.h"

namespace torvel::directory_cards {

namespace {

// Everything is drawn on a 24 × 24 grid and scaled to the requested size.
void draw(QPainter& p, Glyph which, const QColor& color) {
    // A 2-unit pen on the 24 grid with round caps and joins, and no brush, so every painted glyph
    // is an outline.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (which) {
        case Glyph::Check:
            p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
            break;
        // The slash runs from 12 − 6.4 to 12 + 6.4 on each axis; 9/√2 ≈ 6.36, so its ends touch
        // the rim of the radius-9 circle.
        case Glyph::Block:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(5.6, 18.4), QPointF(18.4, 5.6));
            break;
        // One closed outline: it starts at the top centre, goes round the right side, makes a tail
        // at the lower left (3.5, 20.5), and returns up the left side; two short strokes inside
        // stand for text lines.
        case Glyph::Chat: {
            QPainterPath bubble;
            bubble.moveTo(12, 3.5);
            bubble.cubicTo(17, 3.5, 20.5, 7, 20.5, 11.5);
            bubble.cubicTo(20.5, 16, 17, 19.5, 12, 19.5);
            bubble.cubicTo(10.6, 19.5, 9.3, 19.2, 8.2, 18.7);
            bubble.lineTo(3.5, 20.5);
            bubble.lineTo(5, 16.3);
            bubble.cubicTo(4, 14.9, 3.5, 13.3, 3.5, 11.5);
            bubble.cubicTo(3.5, 7, 7, 3.5, 12, 3.5);
            p.drawPath(bubble);
            p.drawLine(QPointF(8.5, 10), QPointF(15.5, 10));
            p.drawLine(QPointF(8.5, 13.5), QPointF(13, 13.5));
            break;
        }
        case Glyph::Call: {
            QPainterPath handset;
            handset.moveTo(6.5, 3.5);
            handset.lineTo(9.5, 3.5);
            handset.lineTo(11, 8);
            handset.lineTo(8.8, 9.6);
            handset.cubicTo(9.9, 11.8, 12.2, 14.1, 14.4, 15.2);
            handset.lineTo(16, 13);
            handset.lineTo(20.5, 14.5);
            handset.lineTo(20.5, 17.5);
            handset.cubicTo(20.5, 19.2, 19.2, 20.5, 17.5, 20.5);
            handset.cubicTo(10.6, 20, 4, 13.4, 3.5, 6.5);
            handset.cubicTo(3.5, 4.8, 4.8, 3.5, 6.5, 3.5);
            p.drawPath(handset);
            break;
        }
        // A head and shoulders between two smaller side heads, crossed out by a corner-to-corner
        // line.
        case Glyph::GroupOff:
            p.drawEllipse(QPointF(12, 8), 3, 3);
            // Arc angles are in sixteenths of a degree: starting at 0 (three o'clock) and sweeping
            // 180 × 16 gives the upper half of an 11 × 10 ellipse, so it reads as shoulders.
            p.drawArc(QRectF(6.5, 13.5, 11, 10), 0, 180 * 16);
            p.drawEllipse(QPointF(5, 10), 2.2, 2.2);
            p.drawEllipse(QPointF(19, 10), 2.2, 2.2);
            p.drawLine(QPointF(3, 3), QPointF(21, 21));
            break;
        case Glyph::Refresh: {
            // The arc starts at 60° and sweeps 290°, leaving a 70° gap at the upper right. Its
            // start, at about (15.75, 5.5) on the radius-7.5 circle, carries the arrowhead.
            p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
            p.drawPolyline(QPolygonF({QPointF(15.5, 3), QPointF(16.3, 6.2), QPointF(13, 7)}));
            break;
        }
        // The kinds that `glyph` maps to an icon set never reach `draw`.
        default:
            break;
    }
}

}  // namespace

// Any std::exception from the reader becomes the fallback, so one bad field never stops a card
// from drawing.
QString textOr(const models::DocumentReader& reader, const char* key, const QString& fallback) {
    try {
        return reader.text(key, fallback);
    } catch (const std::exception&) {
        return fallback;
    }
}

bool flagOr(const models::DocumentReader& reader, const char* key, bool fallback) {
    try {
        return reader.flag(key, fallback);
    } catch (const std::exception&) {
        return fallback;
    }
}

// The six kinds that already exist in an icon set come from there; only the rest are painted on
// the grid below.
QPixmap glyph(Glyph which, const QColor& color, int size, qreal devicePixelRatio) {
    switch (which) {
        case Glyph::Person:
            return gym_icons::pixmap(gym_icons::Glyph::Person, color, size, devicePixelRatio);
        case Glyph::Coach:
            return app_icons::glyph(app_icons::Glyph::Coach, color, size, devicePixelRatio);
        case Glyph::Delete:
            return gym_icons::pixmap(gym_icons::Glyph::Delete, color, size, devicePixelRatio);
        case Glyph::Copy:
            return gym_icons::pixmap(gym_icons::Glyph::Copy, color, size, devicePixelRatio);
        case Glyph::Mail:
            return app_icons::glyph(app_icons::Glyph::Mail, color, size, devicePixelRatio);
        case Glyph::Branch:
            return gym_icons::pixmap(gym_icons::Glyph::Branch, color, size, devicePixelRatio);
        default:
            break;
    }
    return icons::paintOnGrid(size, devicePixelRatio, [&](QPainter& p) { draw(p, which, color); });
}

QString isolated(const QString& text) {
    return torvel::isolated(text);
}

int directoryColumns(double width) {
    // The widths are whole pixels: "wider than 600" starts at 601.
    return kit::columnsFor(width, 601, 901);
}

QColor statusColor(bool active) {
    return active ? kit::green(800) : kit::red(700);
}

kit::ExpandableCardDelegate* makeDelegate(const QColor& tint, QObject* parent) {
    auto* delegate = new kit::ExpandableCardDelegate(tint, parent);
    // The delegate's callbacks take no pixel ratio, so these pixmaps use `glyph`'s default ratio
    // of 2.0.
    delegate->setGlyphs([](const QColor& color, int size) { return glyph(Glyph::Person, color, size); },
                        [](const QColor& color, int size) { return glyph(Glyph::Call, color, size); });
    return delegate;
}

void setUpList(kit::ExpandableCardList* list, kit::ExpandableCardModel* model,
               kit::ExpandableCardDelegate* delegate) {
    list->setCards(model, delegate);
    // The list takes its column count from `directoryColumns` as the width changes.
    list->setColumnRule(directoryColumns, 1.4);
}

void setPageMargins(QWidget* page, double scale) {
    // A window wider than 900 logical pixels gets an 18-unit margin and any narrower one gets 10,
    // both before `kit::px` scaling. The bottom is 0 so the list runs to the page's edge.
    const int margin = kit::px(ScaleContext::of(page).width > 900 ? 18 : 10, scale);
    // The page must already have a layout; this only changes its margins.
    page->layout()->setContentsMargins(margin, margin, margin, 0);
}

}  // namespace torvel::directory_cards
