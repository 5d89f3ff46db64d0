/*
 * Shows cards in a list or a grid, each with a round photo, three lines of text and an optional
 * accent stripe. One card at a time can unfold to show a shared actions widget. The model keeps
 * the unfolded card's id and a photo cache, and announces rows again when a photo arrives or the
 * id moves. The delegate sizes rows from its scale and grid, and paints each card from pixmaps and
 * text lines it caches. In relayout the list pushes scale, grid and action height to the delegate
 * before laying rows out and placing the actions under the unfolded card.
 */
#include "app/utils/kit/expandable_cards.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStaticText>
#include <QTextOption>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <memory>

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

// Keeps the theme's font for the style but forces an exact pixel size, rounded and never below 1.
// Example: 16 at scale 1.25 gives 20 px, and 13 at scale 0.01 gives 1 px.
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

}  // namespace

ExpandableCardModel::ExpandableCardModel(QObject* parent)
    : QAbstractListModel(parent), m_photos(new ImageCache(this)) {
    // Scans every card and re-announces only the photo role of each row whose photo URL matches.
    // Several cards sharing one URL all repaint.
    connect(m_photos, &ImageCache::arrived, this, [this](const QString& url) {
        for (int i = 0; i < cardCount(); ++i)
            if (cardPhotoUrl(i) == url)
                emit dataChanged(index(i), index(i), {CardPhotoRole});
    });
}

// Announces both the old and the new row, so the old card folds and the new one unfolds in a
// single call. An empty id folds everything, because rowOf gives -1 for it and that row is
// skipped.
void ExpandableCardModel::setExpandedId(const QString& id) {
    if (id == m_expandedId)
        return;
    const int before = rowOf(m_expandedId);
    m_expandedId = id;
    for (int row : {before, rowOf(id)})
        if (row >= 0)
            emit dataChanged(index(row), index(row), {CardExpandedRole});
}

// Returns the first row whose id matches, so with duplicate ids only the first can unfold. An
// empty id matches nothing.
int ExpandableCardModel::rowOf(const QString& id) const {
    if (id.isEmpty())
        return -1;
    for (int i = 0; i < cardCount(); ++i)
        if (cardId(i) == id)
            return i;
    return -1;
}

// Announces every row for all roles, so titles and other texts are read again in the new language.
// An empty model announces nothing.
void ExpandableCardModel::retranslate() {
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

// An empty URL or a photo not yet in the cache both give an invalid value. paintPhoto reads that
// as a null pixmap and draws the placeholder.
QVariant ExpandableCardModel::photo(const QString& url) const {
    if (url.isEmpty())
        return {};
    if (const QPixmap picture = m_photos->picture(url); !picture.isNull())
        return picture;
    return {};
}

// ---------------------------------------------------------------------------------------------------------

ExpandableCardDelegate::ExpandableCardDelegate(QColor tint, QObject* parent)
    : QStyledItemDelegate(parent),
      m_tint(std::move(tint)),
      m_cacheKey(QStringLiteral("expandable-card/%1/").arg(reinterpret_cast<quintptr>(this), 0, 16)) {
    // Zero differs from any real scale, so the setScale call below passes its equality check and
    // fills in the fonts and heights.
    m_scale = 0;
    setScale(1.0);
}

// Clears the laid-out lines because their fonts change with the scale. The block is three line
// heights plus two gaps. The header is the taller of photo and block, plus padding above and
// below, rounded up. Example at scale 1: a 50-high block gives max(52, 50) + 24 = 76.
void ExpandableCardDelegate::setScale(double scale) {
    if (scale == m_scale)
        return;
    m_scale = scale;
    m_lines.clear();
    Texts& t = m_texts;
    t.title = titleFont(scale);
    t.subtitle = subtitleFont(scale);
    t.detail = detailFont(scale);
    t.titleHeight = QFontMetricsF(t.title).height();
    t.subtitleHeight = QFontMetricsF(t.subtitle).height();
    t.detailHeight = QFontMetricsF(t.detail).height();
    t.blockHeight = t.titleHeight + t.subtitleHeight + t.detailHeight + 2 * kLineGap * scale;
    t.headerHeight = qCeil(std::max(kPhoto * scale, t.blockHeight) + 2 * kPadding * scale);
}

// Gives an invalid colour unless the widget is an item view whose viewport fills itself with one
// opaque solid brush. An invalid colour makes cardPicture paint on transparency.
QColor ExpandableCardDelegate::backdropOf(const QWidget* widget) {
    // The one colour the view fills its rows' background with, when it fills it with one.
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    if (view == nullptr)
        return QColor();
    const QWidget* port = view->viewport();
    const QBrush& brush = port->palette().brush(port->backgroundRole());
    if (!port->autoFillBackground() || brush.style() != Qt::SolidPattern || !brush.isOpaque())
        return QColor();
    return brush.color();
}

// A card model answers directly. Any other model answers through the more and expanded roles.
std::pair<bool, bool> ExpandableCardDelegate::rowState(const QModelIndex& index) const {
    if (const auto* cards = qobject_cast<const ExpandableCardModel*>(index.model()))
        return {cards->isMoreRow(index.row()), cards->isExpandedRow(index.row())};
    return {index.data(CardMoreRole).toBool(), index.data(CardExpandedRole).toBool()};
}

void ExpandableCardDelegate::setGlyphs(GlyphPainter placeholder, GlyphPainter detail) {
    m_placeholder = std::move(placeholder);
    m_detail = std::move(detail);
}

// Example at scale 1: a 300×100 item gives a 288×88 card starting at (6, 6).
QRectF ExpandableCardDelegate::cardRect(const QRect& itemRect) const {
    const double m = kMargin * m_scale;
    return QRectF(itemRect).adjusted(m, m, -m, -m);
}

// A "more" row is a fixed 56 scaled pixels high. A list row spans the grid or option width, and
// its height is the header plus margins plus the action height when unfolded. A grid cell keeps
// the cell's size and only grows when unfolded and taller. Example: header 76, margins 12, actions
// 40 give 128.
QSize ExpandableCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int margins = qRound(2 * kMargin * m_scale);
    const int width = m_grid.width > 0 ? m_grid.width : option.rect.width();
    const auto [more, expanded] = rowState(index);
    if (more)
        return QSize(std::max(1, width - 1), qRound(56 * m_scale));
    const int row = headerHeight() + margins + (expanded ? m_actionHeight : 0);
    if (!isGrid())
        return QSize(std::max(1, width - 1), row);
    return QSize(m_grid.cell.width(), expanded ? std::max(m_grid.cell.height(), row) : m_grid.cell.height());
}

QRect ExpandableCardDelegate::photoRect(const QRect& itemRect, Qt::LayoutDirection direction,
                                        bool expanded) const {
    const double s = m_scale;
    const QRectF card = cardRect(itemRect);
    // A folded grid card stacks a larger photo over the text block and centres the pair vertically
    // in the card, with the photo centred sideways.
    if (isGrid() && !expanded) {
        const double d = kGridPhoto * s;
        const double block = d + kGridPhotoGap * s + m_texts.blockHeight;
        const double top = card.center().y() - block / 2;
        return QRectF(card.center().x() - d / 2, top, d, d).toRect();
    }
    const double d = kPhoto * s;
    // Otherwise the photo is centred in the header's height, whatever the card's full height.
    const double top = card.top() + (headerHeight() - d) / 2;
    // The stripe sits on the right edge; the photo keeps clear of it on that side.
    const double x = direction == Qt::RightToLeft ? card.right() - kStripe * s - kPadding * s - d
                                                  : card.left() + kPadding * s;
    return QRectF(x, top, d, d).toRect();
}

// The strip for the actions widget starts 4 scaled pixels above the header's end. It spans the
// card less the side paddings and the stripe, and its height is m_actionHeight.
QRect ExpandableCardDelegate::actionArea(const QRect& itemRect) const {
    const double s = m_scale;
    const QRectF card = cardRect(itemRect);
    return QRectF(card.left() + kPadding * s, card.top() + headerHeight() - 4 * s,
                  card.width() - 2 * kPadding * s - kStripe * s, m_actionHeight)
        .toRect();
}

// Angles are in sixteenths of a degree, and a negative span runs clockwise. The ring is three
// quarters of a 28-pixel circle, starting at twelve o'clock.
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
    // Uses the target device's pixel ratio, so the photo and placeholder are made in device pixels
    // and stay sharp.
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QSize size = photo.size().toSize();
    const QPixmap picture = index.data(CardPhotoRole).value<QPixmap>();
    painter->drawPixmap(photo.topLeft(),
                        picture.isNull() ? placeholder(size, ratio) : roundPhoto(picture, size, ratio));
}

// Scales the picture to cover the target square, then cuts its centre to a circle. Example: a
// 200×100 picture for 52×52 at ratio 2 makes a 104×104 target. The picture scales to 208×104, and
// the source rectangle starts at x 52. The cache key holds the picture's own key, size and ratio.
QPixmap ExpandableCardDelegate::roundPhoto(const QPixmap& picture, const QSize& size, qreal ratio) const {
    const QString key = m_cacheKey + QStringLiteral("photo/%1/%2x%3/%4")
                                         .arg(picture.cacheKey())
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(ratio);
    QPixmap cut;
    if (QPixmapCache::find(key, &cut))
        return cut;
    const QSize target = size * ratio;
    cut = QPixmap(target);
    cut.fill(Qt::transparent);
    {
        QPainter painter(&cut);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(QPointF(0, 0), QSizeF(target)));
        painter.setClipPath(circle);
        const QPixmap fitted =
            picture.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawPixmap(
            QPointF(0, 0), fitted,
            QRectF((fitted.width() - target.width()) / 2.0, (fitted.height() - target.height()) / 2.0,
                   target.width(), target.height()));
    }
    // The pixmap was painted in device pixels, so the ratio is set only now to make it draw at its
    // logical size.
    cut.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, cut);
    return cut;
}

// Cached per tint, size and ratio. Unlike roundPhoto, the ratio is set before painting, so the
// disc and glyph are drawn in logical coordinates. Example: a 52-pixel disc carries a 29-pixel
// glyph (52 × 0.55 = 28.6), centred.
QPixmap ExpandableCardDelegate::placeholder(const QSize& size, qreal ratio) const {
    const QString key = m_cacheKey + QStringLiteral("placeholder/%1/%2x%3/%4")
                                         .arg(m_tint.rgba())
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(ratio);
    QPixmap disc;
    if (QPixmapCache::find(key, &disc))
        return disc;
    disc = QPixmap(size * ratio);
    disc.setDevicePixelRatio(ratio);
    disc.fill(Qt::transparent);
    {
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF photo(QPointF(0, 0), QSizeF(size));
        QPainterPath circle;
        circle.addEllipse(photo);
        // No photo: the placeholder glyph on a disc of the tint.
        painter.fillPath(circle, withAlpha(m_tint, 0.12));
        if (m_placeholder) {
            const int glyph = qRound(photo.width() * 0.55);
            painter.drawPixmap(
                QRectF(photo.center().x() - glyph / 2.0, photo.center().y() - glyph / 2.0, glyph, glyph)
                    .toRect(),
                m_placeholder(m_tint, glyph));
        }
    }
    QPixmapCache::insert(key, disc);
    return disc;
}

// Called only when a detail painter is set. The result is cached per ink and size.
QPixmap ExpandableCardDelegate::detailGlyph(const QColor& ink, int size) const {
    const QString key = m_cacheKey + QStringLiteral("detail/%1/%2").arg(ink.rgba()).arg(size);
    QPixmap glyph;
    if (QPixmapCache::find(key, &glyph))
        return glyph;
    glyph = m_detail(ink, size);
    QPixmapCache::insert(key, glyph);
    return glyph;
}

// The card is drawn at its fractional offset from a whole-pixel origin, and that offset is part of
// the key. Cards of the same size, offset, scale, ratio, state, accent and backdrop therefore
// share one cached picture.
QPixmap ExpandableCardDelegate::cardPicture(const QRectF& card, const QPointF& origin, qreal ratio,
                                            bool hovered, bool expanded, const QColor& accent,
                                            const QColor& backdrop) const {
    const double s = m_scale;
    const QPointF offset = card.topLeft() - origin;
    const QString key = m_cacheKey +
                        QStringLiteral("card/%1x%2/%3,%4/%5/%6/%7%8/%9")
                            .arg(card.width())
                            .arg(card.height())
                            .arg(offset.x())
                            .arg(offset.y())
                            .arg(s)
                            .arg(ratio)
                            .arg(int(hovered))
                            .arg(int(expanded))
                            .arg(accent.isValid() ? accent.rgba() : 0u) +
                        QStringLiteral("/%1").arg(backdrop.isValid() ? backdrop.rgba() : 0u);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    // Room for the card at its fraction of a pixel, and for the shadow under it.
    const QSizeF room(offset.x() + card.width() + 1, offset.y() + card.height() + 4 * s + 1);
    picture = QPixmap((room * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    // Over an opaque backdrop the picture is opaque too, and a frame copies it instead of blending it.
    picture.fill(backdrop.isValid() ? backdrop : QColor(Qt::transparent));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF at(offset, card.size());
        CardState state;
        state.hovered = hovered;
        state.selected = expanded;
        const QPainterPath body = paintCard(painter, at, CardLook{QColor(), QColor(), kRadius}, s, state);
        // The accent stripe is clipped to the card's body, so it follows the rounded corners on
        // the right edge.
        if (accent.isValid()) {
            painter.setClipPath(body);
            painter.fillRect(QRectF(at.right() - kStripe * s, at.top(), kStripe * s, at.height()), accent);
        }
    }
    QPixmapCache::insert(key, picture);
    return picture;
}

// The key holds the font index, the width in quarter pixels, the direction and the text. Example:
// widths 120.30 and 120.20 both round to 481 and share a line. The text is cut with an ellipsis to
// the width and measured once as shown.
const ExpandableCardDelegate::Line& ExpandableCardDelegate::line(const QString& text, int font, double width,
                                                                 Qt::LayoutDirection direction) const {
    const QString key =
        QStringLiteral("%1|%2|%3|").arg(font).arg(qRound(width * 4)).arg(int(direction)) + text;
    if (const Line* known = m_lines.object(key))
        return *known;
    // Index 0 is the title and 1 the subtitle; any other index takes the detail font.
    const QFont& chosen = font == 0 ? m_texts.title : font == 1 ? m_texts.subtitle : m_texts.detail;
    const QFontMetricsF metrics(chosen);
    auto made = std::make_unique<Line>();
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    made->width = metrics.horizontalAdvance(shown);
    made->text.setText(shown);
    made->text.setTextFormat(Qt::PlainText);
    made->text.setPerformanceHint(QStaticText::AggressiveCaching);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    made->text.setTextOption(option);
    // As wide as the text itself, so that it starts where it is placed whatever its direction.
    made->text.setTextWidth(std::ceil(made->width) + 1);
    made->text.prepare(QTransform(), chosen);
    // Ownership passes to m_lines, and the reference handed back points into that cache.
    Line* kept = made.release();
    m_lines.insert(key, kept);
    return *kept;
}

// A folded grid card centres its lines under the photo. Otherwise the lines sit beside the photo
// on the side away from it, as a block centred in the header. The title always uses the surface's
// text colour. The subtitle takes its role's colour when one is given.
void ExpandableCardDelegate::paintTexts(QPainter* painter, const QRectF& card, const QRectF& photo,
                                        const QModelIndex& index, bool rtl, bool expanded) const {
    const double s = m_scale;
    const auto& c = Theme::colors();
    const QString title = index.data(CardTitleRole).toString();
    const QString subtitle = index.data(CardSubtitleRole).toString();
    const QString detail = index.data(CardDetailRole).toString();
    const QVariant subtitleColor = index.data(CardSubtitleColorRole);
    const double stripe = kStripe * s;

    QRectF text;
    bool centred = false;
    double top;
    if (isGrid() && !expanded) {
        text = QRectF(card.left() + kPadding * s, photo.bottom() + kGridPhotoGap * s,
                      card.width() - 2 * kPadding * s - stripe, card.height());
        centred = true;
        top = text.top();
    } else {
        text = card.adjusted(kPadding * s, 0, -kPadding * s - stripe, 0);
        if (rtl)
            text.setRight(photo.left() - kPhotoGap * s);
        else
            text.setLeft(photo.right() + kPhotoGap * s);
        top = card.top() + (headerHeight() - m_texts.blockHeight) / 2;
    }
    const Qt::LayoutDirection direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    // Each line is laid out once (cut to its width, shaped) and drawn from the cache after that.
    const auto place = [&](const Line& shown, double height) {
        // Example: with a 60-wide line in text spanning 100 to 300, the line starts at 170 when
        // centred, 240 right to left, and 100 otherwise.
        const double x = centred ? text.center().x() - shown.width / 2
                         : rtl   ? text.right() - shown.width
                                 : text.left();
        painter->drawStaticText(QPointF(x, top + (height - shown.text.size().height()) / 2), shown.text);
    };
    painter->setFont(m_texts.title);
    painter->setPen(c.onSurface);
    place(line(title, 0, text.width(), direction), m_texts.titleHeight);
    top += m_texts.titleHeight + kLineGap * s;
    painter->setFont(m_texts.subtitle);
    painter->setPen(subtitleColor.isValid() ? subtitleColor.value<QColor>() : c.onSurfaceVariant);
    place(line(subtitle, 1, text.width(), direction), m_texts.subtitleHeight);
    top += m_texts.subtitleHeight + kLineGap * s;
    // The block height already counts the detail line, so cards without one keep the same layout
    // for title and subtitle.
    if (detail.isEmpty())
        return;
    const QColor ink = grey(600);
    // Without a detail painter the glyph and gap take no room, and the text gets the whole width.
    const double iconSize = m_detail ? kDetailIcon * s : 0.0;
    const double gap = m_detail ? 4 * s : 0.0;
    painter->setFont(m_texts.detail);
    painter->setPen(ink);
    // A number reads left to right whatever the page's direction; a sentence keeps its own.
    const Line& shown = line(detail, 2, text.width() - iconSize - gap,
                             detail.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Glyph and text are measured together, so they can be centred or aligned as one unit. Right
    // to left, the glyph goes on their right.
    const double lineWidth = iconSize + gap + shown.width;
    double start;  // the absolute left of glyph and text together
    if (centred)
        start = text.center().x() - lineWidth / 2;
    else
        start = rtl ? text.right() - lineWidth : text.left();
    if (m_detail) {
        const QRectF icon(rtl ? start + lineWidth - iconSize : start,
                          top + (m_texts.detailHeight - iconSize) / 2, iconSize, iconSize);
        painter->drawPixmap(icon.toRect(), detailGlyph(ink, qRound(iconSize)));
    }
    const double x = rtl ? start : start + iconSize + gap;
    painter->drawStaticText(QPointF(x, top + (m_texts.detailHeight - shown.text.size().height()) / 2),
                            shown.text);
}

// Paints the cached card picture, then the photo, then the texts. A "more" row draws only the
// ring. Hover is ignored on the unfolded card.
void ExpandableCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setLayoutDirection(option.direction);
    const auto [more, expanded] = rowState(index);
    if (more) {
        paintMore(painter, option.rect);
        painter->restore();
        return;
    }
    const QRectF card = cardRect(option.rect);
    const bool hovered = (option.state & QStyle::State_MouseOver) && !expanded;
    const QVariant accent = index.data(CardAccentRole);
    // The floored origin puts the pixmap on whole pixels. The fraction left over is already
    // painted inside the picture.
    const QPointF origin(std::floor(card.left()), std::floor(card.top()));
    painter->drawPixmap(
        origin, cardPicture(card, origin, painter->device()->devicePixelRatioF(), hovered, expanded,
                            accent.isValid() ? accent.value<QColor>() : QColor(), backdropOf(option.widget)));
    const QRectF photo = photoRect(option.rect, option.direction, expanded);
    paintPhoto(painter, photo, index);
    paintTexts(painter, card, photo, index, option.direction == Qt::RightToLeft, expanded);
    painter->restore();
}

// ---------------------------------------------------------------------------------------------------------

ExpandableCardList::ExpandableCardList(QWidget* parent) : QListView(parent) {
    // Cards are never edited or selected, and rows of different heights are laid out again on
    // every resize. Mouse tracking lets the delegate see hover through State_MouseOver.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    // Opaque in the page's own colour: a frame of the scrolling list then paints the list alone, not the
    // page behind it as well.
    QPalette backdrop = palette();
    // The same colour fills the viewport. backdropOf reads it, so cached card pictures are opaque
    // in it.
    backdrop.setColor(QPalette::Base, pageBackground());
    setPalette(backdrop);
    viewport()->setPalette(backdrop);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::PointingHandCursor);
}

// The pointers are kept so expand, relayout and the click handling can reach the cards and the
// delegate.
void ExpandableCardList::setCards(ExpandableCardModel* model, ExpandableCardDelegate* delegate) {
    m_cards = model;
    m_delegate = delegate;
    setModel(model);
    setItemDelegate(delegate);
}

// As a child of the viewport, the widget is placed in the rows' own coordinates. It stays hidden
// until a card unfolds.
void ExpandableCardList::setActions(QWidget* actions) {
    m_actions = actions;
    actions->setParent(viewport());
    actions->hide();
}

// The rule maps the width from ScaleContext to a column count; without one, columnsFor decides.
// The aspect is passed on to cardGrid.
void ExpandableCardList::setColumnRule(std::function<int(double)> rule, double aspect) {
    m_columns = std::move(rule);
    m_aspect = aspect;
}

// Only stored here; the delegate gets the scale at the next relayout.
void ExpandableCardList::setScale(double scale) {
    m_scale = scale;
}

// A row out of range, negative, or a "more" row sets an empty id, which folds every card. The
// layout is redone because the unfolded row's height changes.
void ExpandableCardList::expand(int row) {
    if (m_cards == nullptr)
        return;
    const bool card =
        row >= 0 && row < m_cards->rowCount() && !m_cards->index(row).data(CardMoreRole).toBool();
    m_cards->setExpandedId(card ? m_cards->index(row).data(CardIdRole).toString() : QString());
    emit expandedChanged(m_cards->expandedRow());
    relayout();
}

// Columns come from the width in ScaleContext, while the grid takes the list's usable width. The
// delegate receives scale, grid and action height before doItemsLayout, so the size hints read the
// new values. The viewport width is recorded so that only width changes trigger another layout.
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

// Hides the actions when no card is unfolded. Otherwise it fits them to the action strip of the
// unfolded row's current visual rectangle.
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
    // Clicks on empty space or on a "more" row do nothing.
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || index.data(CardMoreRole).toBool())
        return;
    // The photo's place depends on whether the card is unfolded, so the same state the paint used
    // decides the hit test.
    const bool expanded = index.data(CardExpandedRole).toBool();
    if (m_delegate->photoRect(visualRect(index), layoutDirection(), expanded).contains(position)) {
        emit photoClicked(index.row());
        return;
    }
    expand(expanded ? -1 : index.row());
}

bool ExpandableCardList::viewportEvent(QEvent* event) {
    // Only a change of width relayouts, and it is deferred to the next turn of the event loop,
    // outside the resize itself.
    if (event->type() == QEvent::Resize && viewport()->width() != m_layoutWidth) {
        QTimer::singleShot(0, this, [self = QPointer<ExpandableCardList>(this)] {
            if (self)
                self->relayout();
        });
    }
    // A left-button release counts as a click. The event still goes on to the base view.
    if (event->type() == QEvent::MouseButtonRelease && m_delegate != nullptr) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            clicked(mouse->position().toPoint());
    }
    return QListView::viewportEvent(event);
}

void ExpandableCardList::scrollContentsBy(int dx, int dy) {
    // Each scroll moves the rows, so the actions are fitted again to the unfolded row's new
    // rectangle.
    QListView::scrollContentsBy(dx, dy);
    placeActions();
}

}  // namespace torvel::kit

#include "moc_expandable_cards.cpp"
