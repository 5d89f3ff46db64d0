#include "app/screens/admin/directory_cards.h"

#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextOption>
#include <algorithm>

#include "app/screens/admin/admin_gym_icons.h"
#include "app/screens/admin/admin_home_icons.h"
#include "app/utils/image_loader.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/theme.h"

namespace torvel::directory_cards {

namespace {

using platform::toolkit::TextStyle;
using platform::toolkit::Theme;

// The card's geometry in logical pixels before scaling.
constexpr double kMargin = 6, kPadding = 12, kPhoto = 52, kGridPhoto = 64, kStripe = 5, kRadius = 12;
constexpr double kLineGap = 2, kPhoneIcon = 14;

const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kGrey(0x75, 0x75, 0x75);

// Everything is drawn on a 24 × 24 grid and scaled to the requested size.
void draw(QPainter& p, Glyph which, const QColor& color) {
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (which) {
        case Glyph::Check:
            p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
            break;
        case Glyph::Block:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(5.6, 18.4), QPointF(18.4, 5.6));
            break;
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
        case Glyph::GroupOff:
            p.drawEllipse(QPointF(12, 8), 3, 3);
            p.drawArc(QRectF(6.5, 13.5, 11, 10), 0, 180 * 16);
            p.drawEllipse(QPointF(5, 10), 2.2, 2.2);
            p.drawEllipse(QPointF(19, 10), 2.2, 2.2);
            p.drawLine(QPointF(3, 3), QPointF(21, 21));
            break;
        case Glyph::Refresh: {
            p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
            p.drawPolyline(QPolygonF({QPointF(15.5, 3), QPointF(16.3, 6.2), QPointF(13, 7)}));
            break;
        }
        default:
            break;
    }
}

QFont sized(TextStyle style, double pixels, double scale, bool bold = false) {
    QFont font = Theme::font(style, scale);
    font.setPixelSize(std::max(1, qRound(pixels * scale)));
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

QFont titleFont(double s) {
    return sized(TextStyle::TitleMedium, 16, s, true);
}
QFont subtitleFont(double s) {
    return sized(TextStyle::BodyMedium, 13, s);
}
QFont phoneFont(double s) {
    return sized(TextStyle::BodyMedium, 12, s);
}

}  // namespace

QPixmap glyph(Glyph which, const QColor& color, int size, qreal devicePixelRatio) {
    switch (which) {
        case Glyph::Person:
            return gym_icons::pixmap(gym_icons::Glyph::Person, color, size, devicePixelRatio);
        case Glyph::Coach:
            return admin_icons::glyph(admin_icons::Glyph::Coach, color, size, devicePixelRatio);
        case Glyph::Delete:
            return gym_icons::pixmap(gym_icons::Glyph::Delete, color, size, devicePixelRatio);
        case Glyph::Copy:
            return gym_icons::pixmap(gym_icons::Glyph::Copy, color, size, devicePixelRatio);
        case Glyph::Mail:
            return admin_icons::glyph(admin_icons::Glyph::Mail, color, size, devicePixelRatio);
        case Glyph::Branch:
            return gym_icons::pixmap(gym_icons::Glyph::Branch, color, size, devicePixelRatio);
        default:
            break;
    }
    return icons::paintOnGrid(size, devicePixelRatio, [&](QPainter& p) { draw(p, which, color); });
}

QString isolated(const QString& text) {
    // The direction of its first letter, left to right without one (a phone number); Qt's first-strong
    // isolate falls back to the paragraph's direction instead, so the isolate is chosen here.
    return QChar(text.isRightToLeft() ? 0x2067 : 0x2066) + text + QChar(0x2069);
}

int directoryColumns(double width) {
    if (width > 900)
        return 3;
    if (width > 600)
        return 2;
    return 1;
}

void IconTextButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);

    const QSize iconSize = icon().isNull() ? QSize() : this->iconSize();
    const int gap = iconSize.isValid() ? qRound(iconSize.width() * 0.4) : 0;
    const QFontMetrics metrics(font());
    const int room = std::max(0, width() - 16 - (iconSize.isValid() ? iconSize.width() + gap : 0));
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
    const int total = (iconSize.isValid() ? iconSize.width() + gap : 0) + metrics.horizontalAdvance(shown);
    int x = (width() - total) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QColor color = m_textColor;
    if (!isEnabled())
        color.setAlphaF(0.6);
    p.setPen(color);
    const QRect textRect(rtl ? x : x + (iconSize.isValid() ? iconSize.width() + gap : 0), 0,
                         metrics.horizontalAdvance(shown), height());
    if (iconSize.isValid()) {
        const int iconX = rtl ? x + total - iconSize.width() : x;
        p.drawPixmap(
            iconX, (height() - iconSize.height()) / 2,
            icon().pixmap(iconSize, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled));
    }
    p.drawText(textRect, Qt::AlignCenter, shown);
}

CardDelegate::CardDelegate(QColor placeholder, QObject* parent)
    : QStyledItemDelegate(parent), m_placeholder(std::move(placeholder)) {}

void CardDelegate::setCell(const QSize& cell, int viewportWidth) {
    m_cell = cell;
    m_viewportWidth = viewportWidth;
}

QRectF CardDelegate::cardRect(const QRect& itemRect) const {
    const double m = kMargin * m_scale;
    return QRectF(itemRect).adjusted(m, m, -m, -m);
}

int CardDelegate::headerHeight() const {
    const double s = m_scale;
    const double texts = QFontMetricsF(titleFont(s)).height() + QFontMetricsF(subtitleFont(s)).height() +
                         QFontMetricsF(phoneFont(s)).height() + 2 * kLineGap * s;
    return qCeil(std::max(kPhoto * s, texts) + 2 * kPadding * s);
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int margins = qRound(2 * kMargin * m_scale);
    const int width = m_viewportWidth > 0 ? m_viewportWidth : option.rect.width();
    if (index.data(MoreRole).toBool())
        return QSize(std::max(1, width - 2), qRound(56 * m_scale));
    const bool expanded = index.data(ExpandedRole).toBool();
    const int list = headerHeight() + margins + (expanded ? m_actionHeight : 0);
    if (!isGrid())
        return QSize(std::max(1, width - 2), list);
    return QSize(m_cell.width(), expanded ? std::max(m_cell.height(), list) : m_cell.height());
}

QRect CardDelegate::photoRect(const QRect& itemRect, Qt::LayoutDirection direction, bool expanded) const {
    const double s = m_scale;
    const QRectF card = cardRect(itemRect);
    if (isGrid() && !expanded) {
        const double d = kGridPhoto * s;
        const double block = d + 8 * s + QFontMetricsF(titleFont(s)).height() +
                             QFontMetricsF(subtitleFont(s)).height() + QFontMetricsF(phoneFont(s)).height() +
                             2 * kLineGap * s;
        const double top = card.center().y() - block / 2;
        return QRectF(card.center().x() - d / 2, top, d, d).toRect();
    }
    const double d = kPhoto * s;
    const double top = card.top() + (headerHeight() - d) / 2;
    // The stripe sits on the right edge; the photo keeps clear of it on that side.
    const double x = direction == Qt::RightToLeft ? card.right() - kStripe * s - kPadding * s - d
                                                  : card.left() + kPadding * s;
    return QRectF(x, top, d, d).toRect();
}

QRect CardDelegate::actionArea(const QRect& itemRect) const {
    const double s = m_scale;
    const QRectF card = cardRect(itemRect);
    return QRectF(card.left() + kPadding * s, card.top() + headerHeight() - 4 * s,
                  card.width() - 2 * kPadding * s - kStripe * s, m_actionHeight)
        .toRect();
}

void CardDelegate::paintMore(QPainter* painter, const QRect& rect) const {
    const double d = 28 * m_scale;
    const QRectF ring(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d);
    QPen pen(Theme::colors().primary, 3 * m_scale);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->drawArc(ring, 90 * 16, -270 * 16);
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const double s = m_scale;
    const auto& c = Theme::colors();
    const bool rtl = option.direction == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setLayoutDirection(option.direction);
    if (index.data(MoreRole).toBool()) {
        paintMore(painter, option.rect);
        painter->restore();
        return;
    }
    const bool expanded = index.data(ExpandedRole).toBool();
    const bool active = index.data(ActiveRole).toBool();
    const QRectF card = cardRect(option.rect);
    const double radius = kRadius * s;

    for (int i = 3; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(0, i * 0.7), radius, radius);
        painter->fillPath(shadow, QColor(0, 0, 0, 8 * (4 - i)));
    }
    QPainterPath body;
    body.addRoundedRect(card, radius, radius);
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->fillPath(body, hovered && !expanded ? QColor(0xF7, 0xF9, 0xFC) : QColor(Qt::white));
    painter->save();
    painter->setClipPath(body);
    painter->fillRect(QRectF(card.right() - kStripe * s, card.top(), kStripe * s, card.height()),
                      active ? kGreen : kRed);
    painter->restore();
    painter->setPen(QPen(expanded ? c.primary : c.outlineVariant, expanded ? 1.5 : 1));
    painter->drawPath(body);

    // The photo, or a person on a disc of the placeholder's tint.
    const QRectF photo = photoRect(option.rect, option.direction, expanded);
    QPainterPath circle;
    circle.addEllipse(photo);
    const QPixmap picture = index.data(PhotoRole).value<QPixmap>();
    if (!picture.isNull()) {
        painter->save();
        painter->setClipPath(circle);
        const qreal dpr = painter->device()->devicePixelRatioF();
        const QPixmap fitted = picture.scaled(photo.size().toSize() * dpr, Qt::KeepAspectRatioByExpanding,
                                              Qt::SmoothTransformation);
        const QSizeF target = photo.size() * dpr;
        painter->drawPixmap(photo, fitted,
                            QRectF((fitted.width() - target.width()) / 2,
                                   (fitted.height() - target.height()) / 2, target.width(), target.height()));
        painter->restore();
    } else {
        QColor disc = m_placeholder;
        disc.setAlphaF(0.12);
        painter->fillPath(circle, disc);
        const int size = qRound(photo.width() * 0.55);
        painter->drawPixmap(
            QRectF(photo.center().x() - size / 2.0, photo.center().y() - size / 2.0, size, size).toRect(),
            glyph(Glyph::Person, m_placeholder, size));
    }

    const QString title = index.data(TitleRole).toString();
    const QString subtitle = index.data(SubtitleRole).toString();
    const QString phone = index.data(PhoneLineRole).toString();
    const QFont tFont = titleFont(s), sFont = subtitleFont(s), pFont = phoneFont(s);
    const QFontMetricsF tm(tFont), sm(sFont), pm(pFont);
    const double iconSize = kPhoneIcon * s;

    QRectF text;
    Qt::Alignment side;
    double top;
    if (isGrid() && !expanded) {
        text = QRectF(card.left() + kPadding * s, photo.bottom() + 8 * s,
                      card.width() - 2 * kPadding * s - kStripe * s, card.height());
        side = Qt::AlignHCenter;
        top = text.top();
    } else {
        const double gap = 12 * s;
        text = card.adjusted(kPadding * s, 0, -kPadding * s - kStripe * s, 0);
        if (rtl)
            text.setRight(photo.left() - gap);
        else
            text.setLeft(photo.right() + gap);
        side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        const double block = tm.height() + sm.height() + pm.height() + 2 * kLineGap * s;
        top = card.top() + (headerHeight() - block) / 2;
    }
    painter->setFont(tFont);
    painter->setPen(c.onSurface);
    painter->drawText(QRectF(text.left(), top, text.width(), tm.height()), side | Qt::AlignVCenter,
                      tm.elidedText(title, Qt::ElideRight, text.width()));
    top += tm.height() + kLineGap * s;
    painter->setFont(sFont);
    painter->setPen(active ? kGreen : kRed);
    painter->drawText(QRectF(text.left(), top, text.width(), sm.height()), side | Qt::AlignVCenter,
                      sm.elidedText(subtitle, Qt::ElideRight, text.width()));
    top += sm.height() + kLineGap * s;
    if (!phone.isEmpty()) {
        painter->setFont(pFont);
        painter->setPen(kGrey);
        const double room = text.width() - iconSize - 4 * s;
        const QString shown = pm.elidedText(phone, Qt::ElideRight, room);
        const double lineWidth = iconSize + 4 * s + pm.horizontalAdvance(shown);
        double start;  // the absolute left of icon and text together
        if (side & Qt::AlignHCenter)
            start = text.center().x() - lineWidth / 2;
        else
            start = rtl ? text.right() - lineWidth : text.left();
        const QRectF icon(rtl ? start + lineWidth - iconSize : start, top + (pm.height() - iconSize) / 2,
                          iconSize, iconSize);
        painter->drawPixmap(icon.toRect(), glyph(Glyph::Call, kGrey, qRound(iconSize)));
        const QRectF line(rtl ? start : start + iconSize + 4 * s, top, lineWidth - iconSize - 4 * s,
                          pm.height());
        // A number reads left to right whatever the page's direction; a sentence keeps its own.
        QTextOption lineOption(Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute);
        lineOption.setTextDirection(phone.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        lineOption.setWrapMode(QTextOption::NoWrap);
        painter->drawText(line, shown, lineOption);
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------------------------

CardListModel::CardListModel(QObject* parent) : QAbstractListModel(parent), m_photos(new ImageCache(this)) {
    connect(m_photos, &ImageCache::arrived, this, [this](const QString& url) {
        for (int i = 0; i < cardCount(); ++i)
            if (cardPhotoUrl(i) == url)
                emit dataChanged(index(i), index(i), {PhotoRole});
    });
}

void CardListModel::setExpandedId(const QString& id) {
    if (id == m_expandedId)
        return;
    const int before = rowOf(m_expandedId);
    m_expandedId = id;
    for (int row : {before, rowOf(id)})
        if (row >= 0)
            emit dataChanged(index(row), index(row), {ExpandedRole});
}

int CardListModel::rowOf(const QString& id) const {
    if (id.isEmpty())
        return -1;
    for (int i = 0; i < cardCount(); ++i)
        if (cardId(i) == id)
            return i;
    return -1;
}

void CardListModel::retranslate() {
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

QVariant CardListModel::photo(const QString& url) const {
    if (url.isEmpty())
        return {};
    if (const QPixmap picture = m_photos->picture(url); !picture.isNull())
        return picture;
    return {};
}

// ---------------------------------------------------------------------------------------------------------

void setUpList(QListView* list, CardListModel* model, CardDelegate* delegate) {
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(false);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMouseTracking(true);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list->viewport()->setCursor(Qt::PointingHandCursor);
}

int layOutList(QListView* list, CardDelegate* delegate, QWidget* page, double scale) {
    const ScaleContext context = ScaleContext::of(list);
    const int columns = directoryColumns(context.width);
    const int margin = qRound((context.width > 900 ? 18 : 10) * scale);
    page->layout()->setContentsMargins(margin, margin, margin, 0);
    // Cells leave room for the scroll bar, so that its arrival never pushes a card to the next row.
    const int viewportWidth = list->viewport()->width();
    int width = viewportWidth - 1;
    if (!list->verticalScrollBar()->isVisible())
        width -= list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setFlow(columns > 1 ? QListView::LeftToRight : QListView::TopToBottom);
    list->setWrapping(columns > 1);
    if (columns > 1) {
        const int cellWidth = width / columns;
        delegate->setCell(QSize(cellWidth, qRound(cellWidth / 1.4)), width);
    } else {
        delegate->setCell(QSize(), width);
    }
    list->doItemsLayout();
    return viewportWidth;
}

void placeActions(QWidget* actions, QListView* list, const CardDelegate* delegate, int row) {
    if (row < 0) {
        actions->hide();
        return;
    }
    actions->setGeometry(delegate->actionArea(list->visualRect(list->model()->index(row, 0))));
    actions->show();
    actions->raise();
}

}  // namespace torvel::directory_cards
