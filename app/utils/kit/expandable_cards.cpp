#include "app/utils/kit/expandable_cards.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextOption>
#include <QTimer>
#include <QtMath>
#include <algorithm>

#include "app/utils/image_loader.h"
#include "app/utils/kit/card_look.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/theme.h"

namespace torvel::kit {

namespace {

using platform::toolkit::TextStyle;
using platform::toolkit::Theme;

// The card's geometry in logical pixels before scaling.
constexpr double kMargin = 6, kPadding = 12, kPhoto = 52, kGridPhoto = 64, kStripe = 5, kRadius = 12;
constexpr double kLineGap = 2, kDetailIcon = 14, kPhotoGap = 12, kGridPhotoGap = 8, kActionGap = 12;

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
QFont detailFont(double s) {
    return sized(TextStyle::BodyMedium, 12, s);
}

double textBlockHeight(double s) {
    return QFontMetricsF(titleFont(s)).height() + QFontMetricsF(subtitleFont(s)).height() +
           QFontMetricsF(detailFont(s)).height() + 2 * kLineGap * s;
}

}  // namespace

ExpandableCardModel::ExpandableCardModel(QObject* parent)
    : QAbstractListModel(parent), m_photos(new ImageCache(this)) {
    connect(m_photos, &ImageCache::arrived, this, [this](const QString& url) {
        for (int i = 0; i < cardCount(); ++i)
            if (cardPhotoUrl(i) == url)
                emit dataChanged(index(i), index(i), {CardPhotoRole});
    });
}

void ExpandableCardModel::setExpandedId(const QString& id) {
    if (id == m_expandedId)
        return;
    const int before = rowOf(m_expandedId);
    m_expandedId = id;
    for (int row : {before, rowOf(id)})
        if (row >= 0)
            emit dataChanged(index(row), index(row), {CardExpandedRole});
}

int ExpandableCardModel::rowOf(const QString& id) const {
    if (id.isEmpty())
        return -1;
    for (int i = 0; i < cardCount(); ++i)
        if (cardId(i) == id)
            return i;
    return -1;
}

void ExpandableCardModel::retranslate() {
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

QVariant ExpandableCardModel::photo(const QString& url) const {
    if (url.isEmpty())
        return {};
    if (const QPixmap picture = m_photos->picture(url); !picture.isNull())
        return picture;
    return {};
}

// ---------------------------------------------------------------------------------------------------------

ExpandableCardDelegate::ExpandableCardDelegate(QColor tint, QObject* parent)
    : QStyledItemDelegate(parent), m_tint(std::move(tint)) {}

void ExpandableCardDelegate::setGlyphs(GlyphPainter placeholder, GlyphPainter detail) {
    m_placeholder = std::move(placeholder);
    m_detail = std::move(detail);
}

QRectF ExpandableCardDelegate::cardRect(const QRect& itemRect) const {
    const double m = kMargin * m_scale;
    return QRectF(itemRect).adjusted(m, m, -m, -m);
}

int ExpandableCardDelegate::headerHeight() const {
    const double s = m_scale;
    return qCeil(std::max(kPhoto * s, textBlockHeight(s)) + 2 * kPadding * s);
}

QSize ExpandableCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int margins = qRound(2 * kMargin * m_scale);
    const int width = m_grid.width > 0 ? m_grid.width : option.rect.width();
    if (index.data(CardMoreRole).toBool())
        return QSize(std::max(1, width - 1), qRound(56 * m_scale));
    const bool expanded = index.data(CardExpandedRole).toBool();
    const int row = headerHeight() + margins + (expanded ? m_actionHeight : 0);
    if (!isGrid())
        return QSize(std::max(1, width - 1), row);
    return QSize(m_grid.cell.width(), expanded ? std::max(m_grid.cell.height(), row) : m_grid.cell.height());
}

QRect ExpandableCardDelegate::photoRect(const QRect& itemRect, Qt::LayoutDirection direction,
                                        bool expanded) const {
    const double s = m_scale;
    const QRectF card = cardRect(itemRect);
    if (isGrid() && !expanded) {
        const double d = kGridPhoto * s;
        const double block = d + kGridPhotoGap * s + textBlockHeight(s);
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

QRect ExpandableCardDelegate::actionArea(const QRect& itemRect) const {
    const double s = m_scale;
    const QRectF card = cardRect(itemRect);
    return QRectF(card.left() + kPadding * s, card.top() + headerHeight() - 4 * s,
                  card.width() - 2 * kPadding * s - kStripe * s, m_actionHeight)
        .toRect();
}

void ExpandableCardDelegate::paintMore(QPainter* painter, const QRect& rect) const {
    const double d = 28 * m_scale;
    const QRectF ring(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d);
    QPen pen(Theme::colors().primary, 3 * m_scale);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->drawArc(ring, 90 * 16, -270 * 16);
}

void ExpandableCardDelegate::paintPhoto(QPainter* painter, const QRectF& photo,
                                        const QModelIndex& index) const {
    QPainterPath circle;
    circle.addEllipse(photo);
    const QPixmap picture = index.data(CardPhotoRole).value<QPixmap>();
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
        return;
    }
    // No photo: the placeholder glyph on a disc of the tint.
    painter->fillPath(circle, withAlpha(m_tint, 0.12));
    if (!m_placeholder)
        return;
    const int size = qRound(photo.width() * 0.55);
    painter->drawPixmap(
        QRectF(photo.center().x() - size / 2.0, photo.center().y() - size / 2.0, size, size).toRect(),
        m_placeholder(m_tint, size));
}

void ExpandableCardDelegate::paintTexts(QPainter* painter, const QRectF& card, const QRectF& photo,
                                        const QModelIndex& index, bool rtl, bool expanded) const {
    const double s = m_scale;
    const auto& c = Theme::colors();
    const QString title = index.data(CardTitleRole).toString();
    const QString subtitle = index.data(CardSubtitleRole).toString();
    const QString detail = index.data(CardDetailRole).toString();
    const QVariant subtitleColor = index.data(CardSubtitleColorRole);
    const QFont tFont = titleFont(s), sFont = subtitleFont(s), dFont = detailFont(s);
    const QFontMetricsF tm(tFont), sm(sFont), dm(dFont);
    const double stripe = kStripe * s;

    QRectF text;
    Qt::Alignment side;
    double top;
    if (isGrid() && !expanded) {
        text = QRectF(card.left() + kPadding * s, photo.bottom() + kGridPhotoGap * s,
                      card.width() - 2 * kPadding * s - stripe, card.height());
        side = Qt::AlignHCenter;
        top = text.top();
    } else {
        text = card.adjusted(kPadding * s, 0, -kPadding * s - stripe, 0);
        if (rtl)
            text.setRight(photo.left() - kPhotoGap * s);
        else
            text.setLeft(photo.right() + kPhotoGap * s);
        side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        top = card.top() + (headerHeight() - textBlockHeight(s)) / 2;
    }
    painter->setFont(tFont);
    painter->setPen(c.onSurface);
    painter->drawText(QRectF(text.left(), top, text.width(), tm.height()), side | Qt::AlignVCenter,
                      tm.elidedText(title, Qt::ElideRight, text.width()));
    top += tm.height() + kLineGap * s;
    painter->setFont(sFont);
    painter->setPen(subtitleColor.isValid() ? subtitleColor.value<QColor>() : c.onSurfaceVariant);
    painter->drawText(QRectF(text.left(), top, text.width(), sm.height()), side | Qt::AlignVCenter,
                      sm.elidedText(subtitle, Qt::ElideRight, text.width()));
    top += sm.height() + kLineGap * s;
    if (detail.isEmpty())
        return;
    const QColor ink = grey(600);
    const double iconSize = m_detail ? kDetailIcon * s : 0.0;
    const double gap = m_detail ? 4 * s : 0.0;
    painter->setFont(dFont);
    painter->setPen(ink);
    const QString shown = dm.elidedText(detail, Qt::ElideRight, text.width() - iconSize - gap);
    const double lineWidth = iconSize + gap + dm.horizontalAdvance(shown);
    double start;  // the absolute left of glyph and text together
    if (side & Qt::AlignHCenter)
        start = text.center().x() - lineWidth / 2;
    else
        start = rtl ? text.right() - lineWidth : text.left();
    if (m_detail) {
        const QRectF icon(rtl ? start + lineWidth - iconSize : start, top + (dm.height() - iconSize) / 2,
                          iconSize, iconSize);
        painter->drawPixmap(icon.toRect(), m_detail(ink, qRound(iconSize)));
    }
    const QRectF line(rtl ? start : start + iconSize + gap, top, lineWidth - iconSize - gap, dm.height());
    // A number reads left to right whatever the page's direction; a sentence keeps its own.
    QTextOption lineOption(Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute);
    lineOption.setTextDirection(detail.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    lineOption.setWrapMode(QTextOption::NoWrap);
    painter->drawText(line, shown, lineOption);
}

void ExpandableCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const double s = m_scale;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setLayoutDirection(option.direction);
    if (index.data(CardMoreRole).toBool()) {
        paintMore(painter, option.rect);
        painter->restore();
        return;
    }
    const bool expanded = index.data(CardExpandedRole).toBool();
    const QRectF card = cardRect(option.rect);
    CardState state;
    state.hovered = (option.state & QStyle::State_MouseOver) && !expanded;
    state.selected = expanded;
    const QPainterPath body = paintCard(*painter, card, CardLook{QColor(), QColor(), kRadius}, s, state);
    const QVariant accent = index.data(CardAccentRole);
    if (accent.isValid()) {
        painter->save();
        painter->setClipPath(body);
        painter->fillRect(QRectF(card.right() - kStripe * s, card.top(), kStripe * s, card.height()),
                          accent.value<QColor>());
        painter->restore();
    }
    const QRectF photo = photoRect(option.rect, option.direction, expanded);
    paintPhoto(painter, photo, index);
    paintTexts(painter, card, photo, index, option.direction == Qt::RightToLeft, expanded);
    painter->restore();
}

// ---------------------------------------------------------------------------------------------------------

ExpandableCardList::ExpandableCardList(QWidget* parent) : QListView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setCursor(Qt::PointingHandCursor);
}

void ExpandableCardList::setCards(ExpandableCardModel* model, ExpandableCardDelegate* delegate) {
    m_cards = model;
    m_delegate = delegate;
    setModel(model);
    setItemDelegate(delegate);
}

void ExpandableCardList::setActions(QWidget* actions) {
    m_actions = actions;
    actions->setParent(viewport());
    actions->hide();
}

void ExpandableCardList::setColumnRule(std::function<int(double)> rule, double aspect) {
    m_columns = std::move(rule);
    m_aspect = aspect;
}

void ExpandableCardList::setScale(double scale) {
    m_scale = scale;
}

void ExpandableCardList::expand(int row) {
    if (m_cards == nullptr)
        return;
    const bool card =
        row >= 0 && row < m_cards->rowCount() && !m_cards->index(row).data(CardMoreRole).toBool();
    m_cards->setExpandedId(card ? m_cards->index(row).data(CardIdRole).toString() : QString());
    emit expandedChanged(m_cards->expandedRow());
    relayout();
}

void ExpandableCardList::relayout() {
    if (m_delegate == nullptr)
        return;
    const double width = ScaleContext::of(this).width;
    const int columns = m_columns ? m_columns(width) : columnsFor(width);
    const CardGrid grid = cardGrid(usableWidth(this), columns, m_aspect);
    m_delegate->setScale(m_scale);
    m_delegate->setGrid(grid);
    if (m_actions)
        m_delegate->setActionHeight(m_actions->sizeHint().height() + px(kActionGap, m_scale));
    applyCardFlow(this, grid);
    m_layoutWidth = viewport()->width();
    doItemsLayout();
    placeActions();
    // The rows settle once the view has laid them out; the actions follow them there.
    QTimer::singleShot(0, this, [self = QPointer<ExpandableCardList>(this)] {
        if (self)
            self->placeActions();
    });
}

void ExpandableCardList::placeActions() {
    if (!m_actions)
        return;
    const int row = m_cards != nullptr ? m_cards->expandedRow() : -1;
    if (row < 0) {
        m_actions->hide();
        return;
    }
    m_actions->setGeometry(m_delegate->actionArea(visualRect(m_cards->index(row))));
    m_actions->show();
    m_actions->raise();
}

// A click on the photo is reported; elsewhere on a card it folds or unfolds the card.
void ExpandableCardList::clicked(const QPoint& position) {
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || index.data(CardMoreRole).toBool())
        return;
    const bool expanded = index.data(CardExpandedRole).toBool();
    if (m_delegate->photoRect(visualRect(index), layoutDirection(), expanded).contains(position)) {
        emit photoClicked(index.row());
        return;
    }
    expand(expanded ? -1 : index.row());
}

bool ExpandableCardList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize && viewport()->width() != m_layoutWidth) {
        QTimer::singleShot(0, this, [self = QPointer<ExpandableCardList>(this)] {
            if (self)
                self->relayout();
        });
    }
    if (event->type() == QEvent::MouseButtonRelease && m_delegate != nullptr) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            clicked(mouse->position().toPoint());
    }
    return QListView::viewportEvent(event);
}

void ExpandableCardList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    placeActions();
}

}  // namespace torvel::kit
