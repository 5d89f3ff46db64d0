/*
 * Turns each coach glyph into a line drawing at any requested size. The public glyph and icon
 * functions wrap one private draw routine in the kit's line-icon builders, which hand it a
 * prepared painter and the requested color. draw first asks common whether the program-wide set
 * already has that glyph and delegates to it; otherwise it strokes its own shapes in 24 by 24 grid
 * coordinates. Between the fourteen shared glyphs and the seventeen drawn here, every enumerator
 * has a drawing.
 */
#include "app/screens/coach/coach_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <optional>

#include "app/utils/app_icons.h"
#include "app/utils/kit/line_icons.h"

namespace torvel::coach_icons {

namespace {

// The glyphs the coach's screens share with the rest of the program, drawn by the common set.
std::optional<app_icons::Glyph> common(Glyph which) {
    // Coach-only glyphs fall to the default and yield no value, which is what sends draw on to its
    // own switch below.
    switch (which) {
        case Glyph::Bell:
            return app_icons::Glyph::Bell;
        case Glyph::Dashboard:
            return app_icons::Glyph::Dashboard;
        case Glyph::Group:
            return app_icons::Glyph::Group;
        case Glyph::Person:
            return app_icons::Glyph::Person;
        case Glyph::Search:
            return app_icons::Glyph::Search;
        case Glyph::Phone:
            return app_icons::Glyph::Phone;
        case Glyph::Edit:
            return app_icons::Glyph::Edit;
        case Glyph::Fitness:
            return app_icons::Glyph::Fitness;
        case Glyph::Assignment:
            return app_icons::Glyph::Assignment;
        case Glyph::Menu:
            return app_icons::Glyph::Menu;
        case Glyph::Medication:
            return app_icons::Glyph::Medication;
        case Glyph::Delete:
            return app_icons::Glyph::Delete;
        case Glyph::Copy:
            return app_icons::Glyph::Copy;
        case Glyph::Location:
            return app_icons::Glyph::Location;
        default:
            return std::nullopt;
    }
}

void draw(Glyph which, QPainter& p, const QColor& color) {
    // The shared set draws the whole glyph, so returning here keeps the local switch from painting
    // over it.
    if (const auto shared = common(which)) {
        app_icons::drawGlyph(p, *shared, color);
        return;
    }
    // Coordinates are units of the 24 by 24 grid, not pixels, so none of the numbers below change
    // with the requested size.
    switch (which) {
        case Glyph::Video:
            p.drawRoundedRect(QRectF(6, 6, 14, 12), 2, 2);
            p.drawLine(QPointF(3, 9), QPointF(3, 21));
            p.drawLine(QPointF(3, 21), QPointF(16, 21));
            // The brush is set only for the play triangle, which is drawn last, so the outlines
            // above stay hollow.
            p.setBrush(color);
            p.drawPolygon(QPolygonF({QPointF(11, 9.5), QPointF(16, 12), QPointF(11, 14.5)}));
            break;
        case Glyph::Check:
            // A radius of 9 around the centre leaves a margin of 3 units on each side; the
            // Language globe uses the same circle.
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
            break;
        case Glyph::Camera:
            p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
            p.drawLine(QPointF(8, 7), QPointF(9.5, 4.5));
            p.drawLine(QPointF(9.5, 4.5), QPointF(14.5, 4.5));
            p.drawLine(QPointF(14.5, 4.5), QPointF(16, 7));
            p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
            break;
        case Glyph::Language:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawEllipse(QRectF(8, 3, 8, 18));
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            break;
        case Glyph::Lock:
            p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
            // Qt measures arc angles in sixteenths of a degree, so 0 to 180 * 16 is the upper half
            // of the 8 by 10 box, the shackle, whose legs then run down to the body at y 11.
            p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
            p.drawLine(QPointF(8, 9), QPointF(8, 11));
            p.drawLine(QPointF(16, 9), QPointF(16, 11));
            break;
        case Glyph::Code:
            p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(3, 12), QPointF(8, 17)}));
            p.drawPolyline(QPolygonF({QPointF(16, 7), QPointF(21, 12), QPointF(16, 17)}));
            p.drawLine(QPointF(13.5, 5), QPointF(10.5, 19));
            break;
        case Glyph::Privacy: {
            // The shield is one closed path: from the top point out to the right shoulder, one
            // curve down to the tip at y 21, and one curve back up to the left shoulder.
            QPainterPath shield;
            shield.moveTo(12, 3);
            shield.lineTo(20, 6);
            shield.cubicTo(20, 13, 17, 18, 12, 21);
            shield.cubicTo(7, 18, 4, 13, 4, 6);
            shield.closeSubpath();
            p.drawPath(shield);
            p.drawLine(QPointF(12, 9), QPointF(12, 13));
            p.drawPoint(QPointF(12, 16.5));
            break;
        }
        // The raised hand comes from the kit's own line set and is not drawn here.
        case Glyph::Hand:
            kit::drawLineGlyph(p, kit::LineGlyph::Hand, color);
            break;
        case Glyph::Logout:
            p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(5, 4), QPointF(5, 20), QPointF(13, 20)}));
            p.drawLine(QPointF(10, 12), QPointF(21, 12));
            p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
            break;
        case Glyph::Apps:
            // Filled dots: the two loops place nine of them at 6, 12 and 18 on each axis, which
            // centres the grid in the box.
            p.setBrush(color);
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    p.drawEllipse(QPointF(6 + 6 * column, 6 + 6 * row), 1.2, 1.2);
            break;
        case Glyph::Forward:
            p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
            break;
        case Glyph::Photo:
            p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
            p.drawPolyline(QPolygonF(
                {QPointF(3, 17), QPointF(9, 11), QPointF(14, 16), QPointF(16, 14), QPointF(21, 18)}));
            p.drawEllipse(QPointF(15.5, 8.5), 1.5, 1.5);
            break;
        case Glyph::Flag:
            p.drawLine(QPointF(5, 21), QPointF(5, 3));
            p.drawPolygon(QPolygonF(
                {QPointF(5, 4), QPointF(19, 4), QPointF(15, 8.5), QPointF(19, 13), QPointF(5, 13)}));
            break;
        case Glyph::History:
            // Starting at 200 degrees and sweeping minus 310 runs clockwise and leaves a 50-degree
            // gap at the lower left, where the arrowhead polyline below sits.
            p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -310 * 16);
            p.drawPolyline(QPolygonF({QPointF(2.5, 10), QPointF(4.6, 13), QPointF(7.5, 10.8)}));
            p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(15, 14)}));
            break;
        case Glyph::Warning:
            // The triangle spans almost the full grid width with its apex at the top; the stroke
            // and the dot below form the mark inside it.
            p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20), QPointF(2, 20)}));
            p.drawLine(QPointF(12, 9), QPointF(12, 14));
            p.drawPoint(QPointF(12, 17));
            break;
        case Glyph::Message: {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
            p.drawPath(bubble);
            p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(7, 21), QPointF(11, 17)}));
            break;
        }
        case Glyph::Print:
            p.drawPolyline(QPolygonF({QPointF(7, 8), QPointF(7, 3), QPointF(17, 3), QPointF(17, 8)}));
            // The printer body is an open polyline with clipped corners that stops at x 7 and x
            // 17, leaving the gap through which the sheet rectangle below hangs.
            p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(4, 17), QPointF(3, 16), QPointF(3, 9),
                                      QPointF(4, 8), QPointF(20, 8), QPointF(21, 9), QPointF(21, 16),
                                      QPointF(20, 17), QPointF(17, 17)}));
            p.drawRect(QRectF(7, 13, 10, 8));
            p.drawPoint(QPointF(18, 11));
            break;
        default:  // drawn by the common set above
            break;
    }
}

}  // namespace

// The device pixel ratio is passed through to the builder, and the lambda captures only the
// enumerator, so the one draw routine serves every size and screen.
QPixmap glyph(Glyph which, const QColor& color, int size, qreal devicePixelRatio) {
    return kit::lineIcon(color, size, devicePixelRatio,
                         [which](QPainter& p, const QColor& c) { draw(which, p, c); });
}

// Builds a QIcon from the same draw routine through the kit's set builder; no device pixel ratio
// is passed on this path.
QIcon icon(Glyph which, const QColor& color, int size) {
    return kit::lineIconSet(color, size, [which](QPainter& p, const QColor& c) { draw(which, p, c); });
}

}  // namespace torvel::coach_icons
