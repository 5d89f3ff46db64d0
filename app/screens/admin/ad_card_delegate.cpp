/*
 * Turns store documents into a list model of advertisements and paints each one as a card, mapping
 * a tap point back to the card part under it. The model asks an ImageCache for each picture and
 * keeps a memo of blurred backdrops keyed by picture address. When a picture arrives, it emits
 * dataChanged for every row using that address, so the view repaints those cards. The delegate
 * derives all rectangles from one geometry computation, shared by paint and partAt, so tap areas
 * match what is drawn in either reading direction. Every size goes through kit::px with the
 * delegate's scale.
 */
#include "app/screens/admin/ad_card_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "app/utils/app_icons.h"
#include "app/utils/date_text.h"
#include "app/utils/kit/card_look.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/painted_icons.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using app_icons::Glyph;

namespace {

// The badges, buttons and switch of a card.
QColor blue() {
    return kit::blue(600);
}
QColor red() {
    return kit::red(600);
}
QColor orange() {
    return kit::orange(600);
}
QColor green() {
    return kit::green(600);
}

// A soft blur: the picture shrunk to a few dozen pixels and drawn back at full size, then dimmed.
QPixmap blurredAndDimmed(const QPixmap& picture) {
    // Expanding keeps the shorter side at 32, so a 320×160 picture becomes 64×32; scaling that by
    // 8 gives 512×256, and the smooth upscale spreads each pixel into a soft blur.
    const QImage small =
        picture.toImage().scaled(32, 32, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage result = small.scaled(small.size() * 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&result);
    painter.fillRect(result.rect(), kit::blackAlpha(0.43));
    return QPixmap::fromImage(result);
}

}  // namespace

// The cache is a Qt child of the model, so it lives as long as the model; each picture that
// arrives triggers a repaint through pictureArrived.
AdListModel::AdListModel(QObject* parent) : QAbstractListModel(parent), m_pictures(new ImageCache(this)) {
    connect(m_pictures, &ImageCache::arrived, this, &AdListModel::pictureArrived);
}

// The reset brackets the whole replacement so views drop every old row and index at once. Rows
// keep the documents' order, minus any that fromMap rejects by throwing.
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

// Backdrops are keyed by address, so two advertisements with the same picture share one blur. A
// picture that is not loaded yet returns an empty pixmap without storing it, so a later paint
// builds the backdrop once the picture is there. The hash is mutable because it fills inside const
// calls.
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
    // The cache is asked for the picture before its state is read, so the state reported is for an
    // address the cache has been asked about.
    m_pictures->picture(ad(row).imageUrl);
    return m_pictures->state(ad(row).imageUrl);
}

int AdListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_ads.size());
}

QVariant AdListModel::data(const QModelIndex& index, int role) const {
    // Rows past the end give an empty variant rather than reaching ad(), whose at() would throw.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return ad(index.row()).title;
    return {};
}

void AdListModel::pictureArrived(const QString& url) {
    // Every row showing that address is signalled, since several advertisements may share one
    // picture.
    for (int i = 0; i < rowCount(); ++i) {
        if (ad(i).imageUrl == url)
            emit dataChanged(index(i), index(i));
    }
}

// In px units, a 300×200 cell at the origin gives a card from x 8 to 291 and y 8 to 191. The bar
// spans y 144 to 191. The switch's left edge is 291−12−44 = 235. The title runs from x 22 for
// 235−12−8−14 = 201. Delete's left edge is 291−10−36 = 245 and its top is 144−10−36 = 98; edit
// sits at 245−36−8 = 201.
AdCardDelegate::Geometry AdCardDelegate::geometry(const QRect& rect, Qt::LayoutDirection direction) const {
    Geometry g;
    g.card =
        rect.adjusted(kit::px(8, m_scale), kit::px(8, m_scale), -kit::px(8, m_scale), -kit::px(8, m_scale));
    const int barHeight = kit::px(48, m_scale);
    g.bar = QRect(g.card.left(), g.card.bottom() - barHeight + 1, g.card.width(), barHeight);
    const QSize switchSize(kit::px(44, m_scale), kit::px(24, m_scale));
    g.toggle = QRect(g.bar.right() - kit::px(12, m_scale) - switchSize.width(),
                     g.bar.center().y() - switchSize.height() / 2, switchSize.width(), switchSize.height());
    g.title =
        QRect(g.bar.left() + kit::px(14, m_scale), g.bar.top(),
              g.toggle.left() - kit::px(12, m_scale) - g.bar.left() - kit::px(14, m_scale), g.bar.height());
    const int button = kit::px(36, m_scale);
    g.remove = QRect(g.card.right() - kit::px(10, m_scale) - button,
                     g.bar.top() - kit::px(10, m_scale) - button, button, button);
    g.edit = g.remove.translated(-button - kit::px(8, m_scale), 0);
    if (direction == Qt::RightToLeft) {
        // Reflects a rectangle across the card's vertical centre line, keeping its width. Delete
        // at x 245..280 moves to 8+291−280 = 19. The card and bar are already symmetric, so they
        // are not mirrored.
        auto mirror = [&](QRect& r) { r.moveLeft(g.card.left() + g.card.right() - r.right()); };
        for (QRect* r : {&g.title, &g.toggle, &g.edit, &g.remove})
            mirror(*r);
    }
    return g;
}

QSize AdCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Every card has the size set by setCellSize, whatever the option or index.
    return m_cell;
}

QString AdCardDelegate::endBadgeText(const models::AdModel& ad, const QDateTime& now) {
    // The comparison is strict, so at the exact end moment the date is still shown.
    return now > ad.endDate ? toolkit::tr(QStringLiteral("expired_label")) : monthDayText(ad.endDate.date());
}

QTextOption AdCardDelegate::titleOption(const QString& title, Qt::LayoutDirection cardDirection) {
    // AlignAbsolute makes Left and Right mean physical sides, so the title starts at the card's
    // reading start even when the title's own direction differs.
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute |
                       (cardDirection == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    option.setTextDirection(title.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    return option;
}

AdCardDelegate::Part AdCardDelegate::partAt(const QRect& rect, const QPoint& point,
                                            Qt::LayoutDirection direction) const {
    const Geometry g = geometry(rect, direction);
    // The 8 px margin around the card reports None.
    if (!g.card.contains(point))
        return Part::None;
    // The switch is tested first and with a 6 px wider margin, so a near miss still toggles. Edit
    // and delete come before Card because they lie inside the card.
    if (g.toggle
            .adjusted(-kit::px(6, m_scale), -kit::px(6, m_scale), kit::px(6, m_scale), kit::px(6, m_scale))
            .contains(point))
        return Part::Switch;
    if (g.edit.contains(point))
        return Part::Edit;
    if (g.remove.contains(point))
        return Part::Delete;
    return Part::Card;
}

void AdCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const auto* model = qobject_cast<const AdListModel*>(index.model());
    // Only rows of an AdListModel are painted; any other model leaves the cell blank.
    if (model == nullptr)
        return;
    const int row = index.row();
    const models::AdModel& ad = model->ad(row);
    const bool rtl = option.direction == Qt::RightToLeft;
    const Geometry g = geometry(option.rect, option.direction);
    // The device ratio is passed to every glyph so icons render sharply on high-density screens.
    const qreal ratio = painter->device()->devicePixelRatioF();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // A dark card without a frame; everything else is drawn inside its outline.
    const kit::CardLook look{kit::darkSurface(), kit::transparent(), 16, 0};
    // paintCard's outline becomes the clip, so the picture, badges and bar all take the card's
    // rounded corners. The matching restore is at the end of paint.
    painter->setClipPath(kit::paintCard(*painter, QRectF(g.card), look, m_scale, {}, false));

    // The picture: blurred behind, whole in front; a spinner while it loads, an error mark when it failed.
    const QPixmap picture = model->picture(row);
    if (!picture.isNull()) {
        const QPixmap back = model->backdrop(row);
        // The backdrop covers the whole card and is cropped by the clip; the whole picture then
        // fits inside it, centred. A 512×256 backdrop on a 284×184 card scales to 368×184, losing
        // 42 px on each side.
        const QSize cover = back.size().scaled(g.card.size(), Qt::KeepAspectRatioByExpanding);
        painter->drawPixmap(QRect(g.card.center() - QPoint(cover.width() / 2, cover.height() / 2), cover),
                            back);
        const QSize whole = picture.size().scaled(g.card.size(), Qt::KeepAspectRatio);
        painter->drawPixmap(QRect(g.card.center() - QPoint(whole.width() / 2, whole.height() / 2), whole),
                            picture);
    } else {
        const int mark = kit::px(36, m_scale);
        // The mark sits centred, 20 px above the card's middle.
        const QRect markRect(g.card.center() - QPoint(mark / 2, mark / 2 + kit::px(20, m_scale)),
                             QSize(mark, mark));
        if (model->pictureState(row) == ImageCache::State::Failed) {
            painter->drawPixmap(markRect, icons::imageError(kit::white(), mark, ratio));
        } else {
            painter->setPen(QPen(kit::white(), kit::px(3, m_scale), Qt::SolidLine, Qt::RoundCap));
            // Arc angles are in sixteenths of a degree: the arc starts at the top and spans 270°,
            // leaving a quarter open as a still spinner.
            painter->drawArc(markRect.adjusted(kit::px(4, m_scale), kit::px(4, m_scale), -kit::px(4, m_scale),
                                               -kit::px(4, m_scale)),
                             90 * 16, 270 * 16);
        }
    }

    QFont small = toolkit::Theme::labelLarge(m_scale);
    small.setWeight(QFont::DemiBold);
    const QFontMetrics smallMetrics(small);
    painter->setFont(small);
    // A pill badge at the given corner, growing away from it.
    auto badge = [&](int top, bool leading, const QColor& fill, const QString& text,
                     std::optional<Glyph> glyph) -> QRect {
        const int icon = glyph ? kit::px(14, m_scale) : 0;
        const int gap = glyph ? kit::px(4, m_scale) : 0;
        const int width = kit::px(10, m_scale) * 2 + icon + gap + smallMetrics.horizontalAdvance(text);
        const int height = kit::px(24, m_scale);
        // A leading badge goes to the left when left to right and to the right when right to left;
        // a trailing badge goes the other way.
        const bool atLeft = leading != rtl;
        const int left =
            atLeft ? g.card.left() + kit::px(10, m_scale) : g.card.right() - kit::px(10, m_scale) - width + 1;
        const QRect rect(left, top, width, height);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(rect, height / 2.0, height / 2.0);
        QRect content = rect.adjusted(kit::px(10, m_scale), 0, -kit::px(10, m_scale), 0);
        if (glyph) {
            // The glyph takes the reading start of the padded content, and the text area then
            // loses the glyph and gap on that side.
            const QRect iconRect(rtl ? content.right() - icon + 1 : content.left(),
                                 rect.center().y() - icon / 2, icon, icon);
            painter->drawPixmap(iconRect, app_icons::glyph(*glyph, kit::white(), icon, ratio));
            content = rtl ? content.adjusted(0, 0, -icon - gap, 0) : content.adjusted(icon + gap, 0, 0, 0);
        }
        painter->setPen(kit::white());
        painter->drawText(content, Qt::AlignCenter, text);
        return rect;
    };
    const QColor shade = kit::blackAlpha(0.59);
    const QRect audience = badge(
        g.card.top() + kit::px(10, m_scale), true, shade,
        toolkit::tr(ad.targetTenantId ? QStringLiteral("target_gym_only") : QStringLiteral("target_all")),
        std::nullopt);
    const bool expired = toolkit::Clock::now() > ad.endDate;
    const QRect end = badge(g.card.top() + kit::px(10, m_scale), false, expired ? red() : blue(),
                            endBadgeText(ad, toolkit::Clock::now()), std::nullopt);
    // The send-times badge appears only when pushing is on and times exist, 6 px under the
    // audience badge.
    if (ad.sendNotification && !ad.notificationTimes.isEmpty())
        badge(audience.bottom() + kit::px(6, m_scale), true, orange(),
              QString::number(ad.notificationTimes.size()) + QLatin1Char(' ') +
                  toolkit::tr(QStringLiteral("times_count")),
              Glyph::Clock);

    // The push state, on a white disc under the end badge.
    const int disc = kit::px(30, m_scale);
    // The push disc is on the trailing side under the end badge: at the right when left to right,
    // at the left when right to left.
    const QRect pushRect(
        rtl ? g.card.left() + kit::px(10, m_scale) : g.card.right() - kit::px(10, m_scale) - disc + 1,
        end.bottom() + kit::px(6, m_scale), disc, disc);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kit::whiteAlpha(0.9));
    painter->drawEllipse(pushRect);
    const int bell = kit::px(18, m_scale);
    painter->drawPixmap(QRect(pushRect.center() - QPoint(bell / 2 - 1, bell / 2 - 1), QSize(bell, bell)),
                        app_icons::glyph(ad.sendNotification ? Glyph::Bell : Glyph::BellOff,
                                         ad.sendNotification ? orange() : kit::grey(500), bell, ratio));

    // Counters on a dark pill above the bar, at the leading side.
    {
        QString text;
        struct Counter {
            Glyph glyph;
            QString text;
        };
        // Clicks are always counted; notification clicks only when pushing is on. The priority
        // star always closes the pill.
        QList<Counter> counters{{Glyph::Touch, QString::number(ad.clicks)}};
        if (ad.sendNotification)
            counters.append({Glyph::Bell, QString::number(ad.notificationClicks)});
        const int icon = kit::px(14, m_scale);
        int width = kit::px(10, m_scale);
        // Each counter reserves icon + 4 + text + 10, which matches the drawing steps: place(icon)
        // advances icon+4, place(w) advances w+4, then 6 more. With one counter "12" of 14 px and
        // a 14 px icon, the width is 10+14+4+14+10 = 52 before the star.
        for (const Counter& c : counters)
            width +=
                icon + kit::px(4, m_scale) + smallMetrics.horizontalAdvance(c.text) + kit::px(10, m_scale);
        // The star is drawn from the text font: colour emoji fonts are not everywhere.
        const QString star = QStringLiteral("\u2605 ") + QString::number(ad.priority);
        width += smallMetrics.horizontalAdvance(star) + kit::px(10, m_scale);
        const int height = kit::px(26, m_scale);
        const QRect pill(
            rtl ? g.card.right() - kit::px(10, m_scale) - width + 1 : g.card.left() + kit::px(10, m_scale),
            g.bar.top() - kit::px(10, m_scale) - height - (g.remove.height() - height) / 2, width, height);
        painter->setPen(Qt::NoPen);
        painter->setBrush(shade);
        painter->drawRoundedRect(pill, height / 2.0, height / 2.0);
        // x is a cursor moving in the reading direction. place returns the left edge for an item
        // of width w and moves past it plus 4.
        int x = rtl ? pill.right() - kit::px(10, m_scale) : pill.left() + kit::px(10, m_scale);
        auto place = [&](int w) {
            const int left = rtl ? x - w + 1 : x;
            x = rtl ? x - w - kit::px(4, m_scale) : x + w + kit::px(4, m_scale);
            return left;
        };
        painter->setPen(kit::white());
        for (const Counter& c : counters) {
            painter->drawPixmap(QRect(place(icon), pill.center().y() - icon / 2, icon, icon),
                                app_icons::glyph(c.glyph, kit::white(), icon, ratio));
            const int w = smallMetrics.horizontalAdvance(c.text);
            painter->drawText(QRect(place(w), pill.top(), w, pill.height()), Qt::AlignCenter, c.text);
            x += rtl ? -kit::px(6, m_scale) : kit::px(6, m_scale);
        }
        const int w = smallMetrics.horizontalAdvance(star);
        painter->drawText(QRect(place(w), pill.top(), w, pill.height()), Qt::AlignCenter, star);
    }

    // Edit and delete on white discs.
    auto button = [&](const QRect& rect, Glyph glyph, const QColor& color) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kit::whiteAlpha(0.92));
        painter->drawEllipse(rect);
        const int icon = kit::px(18, m_scale);
        painter->drawPixmap(QRect(rect.center() - QPoint(icon / 2 - 1, icon / 2 - 1), QSize(icon, icon)),
                            app_icons::glyph(glyph, color, icon, ratio));
    };
    button(g.edit, Glyph::Edit, blue());
    button(g.remove, Glyph::Delete, red());

    // The bar: title and the status switch.
    painter->fillRect(g.bar, kit::blackAlpha(0.67));
    QFont title = toolkit::Theme::titleMedium(m_scale);
    title.setWeight(QFont::Bold);
    painter->setFont(title);
    painter->setPen(kit::white());
    // The ellipsis ends the title where it ends in its own reading.
    painter->drawText(QRectF(g.title),
                      QFontMetrics(title).elidedText(ad.title, Qt::ElideRight, g.title.width()),
                      titleOption(ad.title, option.direction));
    const QRectF track(g.toggle);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ad.isActive ? green() : kit::grey(600));
    painter->drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 6 px smaller than the track, leaving 3 px on each side.
    const qreal knob = track.height() - kit::px(6, m_scale);
    // The knob sits at the switch's far end when on, mirrored for right to left.
    const bool knobRight = ad.isActive != rtl;
    const qreal knobX =
        knobRight ? track.right() - kit::px(3, m_scale) - knob : track.left() + kit::px(3, m_scale);
    painter->setBrush(kit::white());
    painter->drawEllipse(QRectF(knobX, track.top() + kit::px(3, m_scale), knob, knob));
    painter->restore();
}

}  // namespace torvel

#include "moc_ad_card_delegate.cpp"
