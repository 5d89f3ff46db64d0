#include "app/screens/admin/ad_card_delegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/screens/admin/admin_home_icons.h"
#include "app/utils/painted_icons.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using admin_icons::Glyph;

namespace {

const QColor kBlue(0x1E, 0x88, 0xE5);
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kOrange(0xFB, 0x8C, 0x00);
const QColor kGreen(0x43, 0xA0, 0x47);

// A soft blur: the picture shrunk to a few dozen pixels and drawn back at full size, then dimmed.
QPixmap blurredAndDimmed(const QPixmap& picture) {
    const QImage small =
        picture.toImage().scaled(32, 32, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage result = small.scaled(small.size() * 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&result);
    painter.fillRect(result.rect(), QColor(0, 0, 0, 110));
    return QPixmap::fromImage(result);
}

}  // namespace

AdListModel::AdListModel(QObject* parent) : QAbstractListModel(parent), m_pictures(new ImageCache(this)) {
    connect(m_pictures, &ImageCache::arrived, this, &AdListModel::pictureArrived);
}

void AdListModel::setDocuments(const std::vector<cloud::DocumentSnapshot>& documents) {
    beginResetModel();
    m_ads.clear();
    for (const auto& document : documents) {
        try {
            m_ads.push_back(models::AdModel::fromMap(document.data, QString::fromStdString(document.id)));
        } catch (const std::exception&) {
            // A document that is no advertisement has no card.
        }
    }
    endResetModel();
}

QPixmap AdListModel::picture(int row) const {
    return m_pictures->picture(ad(row).imageUrl);
}

QPixmap AdListModel::backdrop(int row) const {
    const QString& url = ad(row).imageUrl;
    if (const auto found = m_backdrops.constFind(url); found != m_backdrops.constEnd())
        return *found;
    const QPixmap source = picture(row);
    if (source.isNull())
        return {};
    return *m_backdrops.insert(url, blurredAndDimmed(source));
}

ImageCache::State AdListModel::pictureState(int row) const {
    m_pictures->picture(ad(row).imageUrl);
    return m_pictures->state(ad(row).imageUrl);
}

int AdListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_ads.size());
}

QVariant AdListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return ad(index.row()).title;
    return {};
}

void AdListModel::pictureArrived(const QString& url) {
    for (int i = 0; i < rowCount(); ++i) {
        if (ad(i).imageUrl == url)
            emit dataChanged(index(i), index(i));
    }
}

AdCardDelegate::Geometry AdCardDelegate::geometry(const QRect& rect, Qt::LayoutDirection direction) const {
    Geometry g;
    QRect cell = rect;
    if (m_maxCardWidth > 0 && cell.width() > m_maxCardWidth)
        cell = QRect(cell.left() + (cell.width() - m_maxCardWidth) / 2, cell.top(), m_maxCardWidth,
                     cell.height());
    g.card = cell.adjusted(px(8), px(8), -px(8), -px(8));
    const int barHeight = px(48);
    g.bar = QRect(g.card.left(), g.card.bottom() - barHeight + 1, g.card.width(), barHeight);
    const QSize switchSize(px(44), px(24));
    g.toggle = QRect(g.bar.right() - px(12) - switchSize.width(),
                     g.bar.center().y() - switchSize.height() / 2, switchSize.width(), switchSize.height());
    g.title = QRect(g.bar.left() + px(14), g.bar.top(), g.toggle.left() - px(12) - g.bar.left() - px(14),
                    g.bar.height());
    const int button = px(36);
    g.remove = QRect(g.card.right() - px(10) - button, g.bar.top() - px(10) - button, button, button);
    g.edit = g.remove.translated(-button - px(8), 0);
    if (direction == Qt::RightToLeft) {
        auto mirror = [&](QRect& r) { r.moveLeft(g.card.left() + g.card.right() - r.right()); };
        for (QRect* r : {&g.title, &g.toggle, &g.edit, &g.remove})
            mirror(*r);
    }
    return g;
}

QSize AdCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return m_cell;
}

AdCardDelegate::Part AdCardDelegate::partAt(const QRect& rect, const QPoint& point,
                                            Qt::LayoutDirection direction) const {
    const Geometry g = geometry(rect, direction);
    if (!g.card.contains(point))
        return Part::None;
    if (g.toggle.adjusted(-px(6), -px(6), px(6), px(6)).contains(point))
        return Part::Switch;
    if (g.edit.contains(point))
        return Part::Edit;
    if (g.remove.contains(point))
        return Part::Delete;
    return Part::Card;
}

bool AdCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const Part part = partAt(option.rect, mouse->position().toPoint(), option.direction);
            if (part != Part::None)
                emit clicked(index.row(), part);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void AdCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const auto* model = qobject_cast<const AdListModel*>(index.model());
    if (model == nullptr)
        return;
    const int row = index.row();
    const models::AdModel& ad = model->ad(row);
    const bool rtl = option.direction == Qt::RightToLeft;
    const Geometry g = geometry(option.rect, option.direction);
    const qreal ratio = painter->device()->devicePixelRatioF();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath card;
    card.addRoundedRect(QRectF(g.card), px(16), px(16));
    painter->setClipPath(card);
    painter->fillPath(card, QColor(0x26, 0x32, 0x38));

    // The picture: blurred behind, whole in front; a spinner while it loads, an error mark when it failed.
    const QPixmap picture = model->picture(row);
    if (!picture.isNull()) {
        const QPixmap back = model->backdrop(row);
        const QSize cover = back.size().scaled(g.card.size(), Qt::KeepAspectRatioByExpanding);
        painter->drawPixmap(QRect(g.card.center() - QPoint(cover.width() / 2, cover.height() / 2), cover),
                            back);
        const QSize whole = picture.size().scaled(g.card.size(), Qt::KeepAspectRatio);
        painter->drawPixmap(QRect(g.card.center() - QPoint(whole.width() / 2, whole.height() / 2), whole),
                            picture);
    } else {
        const int mark = px(36);
        const QRect markRect(g.card.center() - QPoint(mark / 2, mark / 2 + px(20)), QSize(mark, mark));
        if (model->pictureState(row) == ImageCache::State::Failed) {
            painter->drawPixmap(markRect, icons::imageError(Qt::white, mark, ratio));
        } else {
            painter->setPen(QPen(Qt::white, px(3), Qt::SolidLine, Qt::RoundCap));
            painter->drawArc(markRect.adjusted(px(4), px(4), -px(4), -px(4)), 90 * 16, 270 * 16);
        }
    }

    QFont small = toolkit::Theme::labelLarge(m_scale);
    small.setWeight(QFont::DemiBold);
    const QFontMetrics smallMetrics(small);
    painter->setFont(small);
    // A pill badge at the given corner, growing away from it.
    auto badge = [&](int top, bool leading, const QColor& fill, const QString& text,
                     std::optional<Glyph> glyph) -> QRect {
        const int icon = glyph ? px(14) : 0;
        const int gap = glyph ? px(4) : 0;
        const int width = px(10) * 2 + icon + gap + smallMetrics.horizontalAdvance(text);
        const int height = px(24);
        const bool atLeft = leading != rtl;
        const int left = atLeft ? g.card.left() + px(10) : g.card.right() - px(10) - width + 1;
        const QRect rect(left, top, width, height);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(rect, height / 2.0, height / 2.0);
        QRect content = rect.adjusted(px(10), 0, -px(10), 0);
        if (glyph) {
            const QRect iconRect(rtl ? content.right() - icon + 1 : content.left(),
                                 rect.center().y() - icon / 2, icon, icon);
            painter->drawPixmap(iconRect, admin_icons::glyph(*glyph, Qt::white, icon, ratio));
            content = rtl ? content.adjusted(0, 0, -icon - gap, 0) : content.adjusted(icon + gap, 0, 0, 0);
        }
        painter->setPen(Qt::white);
        painter->drawText(content, Qt::AlignCenter, text);
        return rect;
    };
    const QColor shade(0, 0, 0, 150);
    const QRect audience = badge(
        g.card.top() + px(10), true, shade,
        toolkit::tr(ad.targetTenantId ? QStringLiteral("target_gym_only") : QStringLiteral("target_all")),
        std::nullopt);
    const bool expired = toolkit::Clock::now() > ad.endDate;
    const QRect end = badge(
        g.card.top() + px(10), false, expired ? kRed : kBlue,
        expired ? toolkit::tr(QStringLiteral("expired_label")) : ad.endDate.toString(QStringLiteral("MM/dd")),
        std::nullopt);
    if (ad.sendNotification && !ad.notificationTimes.isEmpty())
        badge(audience.bottom() + px(6), true, kOrange,
              QString::number(ad.notificationTimes.size()) + QLatin1Char(' ') +
                  toolkit::tr(QStringLiteral("times_count")),
              Glyph::Clock);

    // The push state, on a white disc under the end badge.
    const int disc = px(30);
    const QRect pushRect(rtl ? g.card.left() + px(10) : g.card.right() - px(10) - disc + 1,
                         end.bottom() + px(6), disc, disc);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 230));
    painter->drawEllipse(pushRect);
    const int bell = px(18);
    painter->drawPixmap(
        QRect(pushRect.center() - QPoint(bell / 2 - 1, bell / 2 - 1), QSize(bell, bell)),
        admin_icons::glyph(ad.sendNotification ? Glyph::Bell : Glyph::BellOff,
                           ad.sendNotification ? kOrange : QColor(0x9E, 0x9E, 0x9E), bell, ratio));

    // Counters on a dark pill above the bar, at the leading side.
    {
        QString text;
        struct Counter {
            Glyph glyph;
            QString text;
        };
        QList<Counter> counters{{Glyph::Touch, QString::number(ad.clicks)}};
        if (ad.sendNotification)
            counters.append({Glyph::Bell, QString::number(ad.notificationClicks)});
        const int icon = px(14);
        int width = px(10);
        for (const Counter& c : counters)
            width += icon + px(4) + smallMetrics.horizontalAdvance(c.text) + px(10);
        // The star is drawn from the text font: colour emoji fonts are not everywhere.
        const QString star = QStringLiteral("\u2605 ") + QString::number(ad.priority);
        width += smallMetrics.horizontalAdvance(star) + px(10);
        const int height = px(26);
        const QRect pill(rtl ? g.card.right() - px(10) - width + 1 : g.card.left() + px(10),
                         g.bar.top() - px(10) - height - (g.remove.height() - height) / 2, width, height);
        painter->setPen(Qt::NoPen);
        painter->setBrush(shade);
        painter->drawRoundedRect(pill, height / 2.0, height / 2.0);
        int x = rtl ? pill.right() - px(10) : pill.left() + px(10);
        auto place = [&](int w) {
            const int left = rtl ? x - w + 1 : x;
            x = rtl ? x - w - px(4) : x + w + px(4);
            return left;
        };
        painter->setPen(Qt::white);
        for (const Counter& c : counters) {
            painter->drawPixmap(QRect(place(icon), pill.center().y() - icon / 2, icon, icon),
                                admin_icons::glyph(c.glyph, Qt::white, icon, ratio));
            const int w = smallMetrics.horizontalAdvance(c.text);
            painter->drawText(QRect(place(w), pill.top(), w, pill.height()), Qt::AlignCenter, c.text);
            x += rtl ? -px(6) : px(6);
        }
        const int w = smallMetrics.horizontalAdvance(star);
        painter->drawText(QRect(place(w), pill.top(), w, pill.height()), Qt::AlignCenter, star);
    }

    // Edit and delete on white discs.
    auto button = [&](const QRect& rect, Glyph glyph, const QColor& color) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 255, 255, 235));
        painter->drawEllipse(rect);
        const int icon = px(18);
        painter->drawPixmap(QRect(rect.center() - QPoint(icon / 2 - 1, icon / 2 - 1), QSize(icon, icon)),
                            admin_icons::glyph(glyph, color, icon, ratio));
    };
    button(g.edit, Glyph::Edit, kBlue);
    button(g.remove, Glyph::Delete, kRed);

    // The bar: title and the status switch.
    painter->fillRect(g.bar, QColor(0, 0, 0, 170));
    QFont title = toolkit::Theme::titleMedium(m_scale);
    title.setWeight(QFont::Bold);
    painter->setFont(title);
    painter->setPen(Qt::white);
    painter->drawText(
        g.title, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
        QFontMetrics(title).elidedText(ad.title, rtl ? Qt::ElideLeft : Qt::ElideRight, g.title.width()));
    const QRectF track(g.toggle);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ad.isActive ? kGreen : QColor(0x75, 0x75, 0x75));
    painter->drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - px(6);
    // The knob sits at the switch's far end when on, mirrored for right to left.
    const bool knobRight = ad.isActive != rtl;
    const qreal knobX = knobRight ? track.right() - px(3) - knob : track.left() + px(3);
    painter->setBrush(Qt::white);
    painter->drawEllipse(QRectF(knobX, track.top() + px(3), knob, knob));
    painter->restore();
}

}  // namespace torvel
