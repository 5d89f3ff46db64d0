/*
 * Turns stored gym documents into rows of a list model and paints each row as a card.
 * `tenantCardRecord` reads a document's fields into a `TenantModel`, falling back to defaults for
 * missing or mistyped fields. `TenantListModel::setDocuments` and `setSearch` both go through
 * `update`, which compares the new filtered rows with the current ones and sends only the removal,
 * insertion and change signals needed. The delegate derives every rectangle from one `geometry`
 * call, so painting, hit testing and size hints stay in step. Logos come from an image cache owned
 * by the model; each arrival repaints only the rows that use that URL.
 */
#include "app/screens/admin/tenant_list_model.h"

#include <qcoro/qcorotask.h>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>

#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/models/iso_date.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

namespace {

const QString kNoName = QStringLiteral("بدون اسم");

// Returns the value under `key`, or a shared static null value when the key is absent, so callers
// can chain `getIf` without checking for a missing key.
const cloud::EncodableValue& valueOf(const cloud::EncodableMap& data, const char* key) {
    static const cloud::EncodableValue null;
    const auto found = data.find(cloud::EncodableValue(key));
    return found == data.end() ? null : found->second;
}

// Yields text only when the value really holds a string. A number, bool, list or missing key all
// give nullopt.
std::optional<QString> fieldText(const cloud::EncodableMap& data, const char* key) {
    if (const auto* text = valueOf(data, key).getIf<std::string>())
        return QString::fromStdString(*text);
    return std::nullopt;
}

// The stored name, when either key holds one.
std::optional<QString> storedName(const cloud::EncodableMap& data) {
    if (auto brand = fieldText(data, "brandName"))
        return brand;
    return fieldText(data, "businessName");
}

}  // namespace

// Searching uses an empty name when neither key holds text. A gym without a name therefore matches
// only an empty search.
QString tenantSearchName(const cloud::EncodableMap& data) {
    return storedName(data).value_or(QString());
}

// Same name as the search uses, but with the fixed `kNoName` placeholder so a card never shows a
// blank title.
QString tenantCardTitle(const cloud::EncodableMap& data) {
    return storedName(data).value_or(kNoName);
}

// Case-insensitive substring match. An empty search passes every document before any name is read.
bool passesTenantSearch(const cloud::EncodableMap& data, const QString& search) {
    if (search.isEmpty())
        return true;
    return tenantSearchName(data).toLower().contains(search.toLower());
}

models::TenantModel tenantCardRecord(const cloud::DocumentSnapshot& document) {
    const cloud::EncodableMap& data = document.data;
    models::TenantModel record;  // switches true, maxima 100, counters 0, no messaging coverage
    record.id = QString::fromStdString(document.id);
    record.ownerName = fieldText(data, "ownerName").value_or(QString());
    record.email = fieldText(data, "email").value_or(QString());
    record.phone = fieldText(data, "phone").value_or(QString());
    record.brandName = tenantCardTitle(data);
    record.type = fieldText(data, "type").value_or(QStringLiteral("gym"));
    // Only string entries of `branches` are kept; other entry types are skipped. A missing or
    // non-list field leaves the list empty.
    if (const auto* branches = valueOf(data, "branches").getIf<cloud::EncodableList>()) {
        for (const auto& branch : *branches) {
            if (const auto* name = branch.getIf<std::string>())
                record.branches << QString::fromStdString(*name);
        }
    }
    const auto created = fieldText(data, "createdAt");
    // A missing or unparsable `createdAt` becomes the current time rather than staying empty.
    const auto parsed = created ? models::parseIsoText(*created) : std::nullopt;
    record.createdAt = parsed.value_or(toolkit::Clock::now());
    // `isActive` changes the default only when the stored value is a real bool.
    if (const auto* active = valueOf(data, "isActive").getIf<bool>())
        record.isActive = *active;
    record.logoUrl = fieldText(data, "logoUrl");
    record.primaryColor = fieldText(data, "primaryColor");
    record.cardColor = fieldText(data, "cardColor");
    record.backgroundColor = fieldText(data, "backgroundColor");
    record.textColor = fieldText(data, "textColor");
    record.subTextColor = fieldText(data, "subTextColor");
    return record;
}

// The image cache is parented to the model, so it lives exactly as long as the model does.
TenantListModel::TenantListModel(QObject* parent)
    : QAbstractListModel(parent), m_logos(new ImageCache(this)) {
    connect(m_logos, &ImageCache::arrived, this, &TenantListModel::logoArrived);
}

void TenantListModel::setDocuments(std::vector<cloud::DocumentSnapshot> documents) {
    // The old documents are handed to `update` so it can tell which gyms kept identical data.
    std::vector<cloud::DocumentSnapshot> previous = std::exchange(m_documents, std::move(documents));
    update(previous);
}

void TenantListModel::setSearch(const QString& search) {
    if (search == m_search)
        return;
    m_search = search;
    // Passing the current documents as the previous ones makes every surviving gym compare equal.
    // Only rows newly let in by the search are built afresh.
    update(m_documents);
}

void TenantListModel::update(const std::vector<cloud::DocumentSnapshot>& previous) {
    // The string_view keys point into `previous`, which outlives this map because it stays alive
    // for the whole call.
    std::unordered_map<std::string_view, const cloud::EncodableMap*> previousData;
    previousData.reserve(previous.size());
    for (const auto& document : previous)
        previousData.emplace(document.id, &document.data);
    QHash<QString, std::size_t> previousRows;
    previousRows.reserve(static_cast<qsizetype>(m_rows.size()));
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        previousRows.insert(m_rows[i].record.id, i);

    // The new rows, the unchanged ones copied from the old; `changed` marks gyms whose data differs.
    std::vector<TenantRow> rows;
    std::vector<bool> changed;
    for (const auto& document : m_documents) {
        if (!passesTenantSearch(document.data, m_search))
            continue;
        const QString id = QString::fromStdString(document.id);
        const auto before = previousData.find(document.id);
        // `same` needs the gym to be in the old documents with byte-for-byte equal data. A gym
        // seen for the first time counts as changed.
        const bool same = before != previousData.end() && *before->second == document.data;
        const auto kept = previousRows.constFind(id);
        // A row is reused only when its data is unchanged and it was actually visible. An
        // unchanged gym that the old search hid is rebuilt from its document.
        if (same && kept != previousRows.cend())
            rows.push_back(m_rows[*kept]);
        else
            rows.push_back(TenantRow{tenantCardRecord(document), tenantCardTitle(document.data)});
        changed.push_back(!same);
    }

    // The rows that keep their gym at the start and at the end stay; those between are removed and the new
    // ones inserted in their place.
    const std::size_t oldCount = m_rows.size();
    const std::size_t newCount = rows.size();
    // `head` counts the leading rows whose ids match in order. For old A B C and new A X C, head
    // is 1.
    std::size_t head = 0;
    while (head < oldCount && head < newCount && m_rows[head].record.id == rows[head].record.id)
        ++head;
    std::size_t tail = 0;
    // The bound `oldCount - head` keeps the trailing match from overlapping the leading one. In
    // the A B C to A X C case, tail is 1, leaving only the middle row replaced.
    while (tail < oldCount - head && tail < newCount - head &&
           m_rows[oldCount - 1 - tail].record.id == rows[newCount - 1 - tail].record.id)
        ++tail;
    // Qt's row API takes int, so indices are narrowed here in one place.
    const auto at = [](std::size_t index) { return static_cast<int>(index); };
    // Everything between the matched ends is removed, even rows that only moved. For old A B C D
    // and new A C D E, head is 1 and tail is 0, so rows 1 to 3 are removed and then reinserted.
    if (oldCount - head - tail > 0) {
        beginRemoveRows({}, at(head), at(oldCount - tail - 1));
        m_rows.erase(m_rows.begin() + at(head), m_rows.begin() + at(oldCount - tail));
        endRemoveRows();
    }
    if (newCount - head - tail > 0) {
        beginInsertRows({}, at(head), at(newCount - tail - 1));
        // Inserted rows already carry their newest records, so the loop below skips them.
        m_rows.insert(m_rows.begin() + at(head), rows.begin() + at(head), rows.begin() + at(newCount - tail));
        endInsertRows();
    }
    // Every row now holds its gym; those whose gym changed take the new record and repaint.
    for (std::size_t i = 0; i < newCount; ++i) {
        // Only rows inside the matched head or tail could still hold stale data; the others were
        // just inserted.
        const bool kept = i < head || i >= newCount - tail;
        if (!kept || !changed[i])
            continue;
        // Moving from `rows` is safe because `rows` is discarded after this loop.
        m_rows[i] = std::move(rows[i]);
        emit dataChanged(index(at(i)), index(at(i)));
    }
}

// Each row that shows this URL gets a change signal limited to `LogoRole`, so views repaint only
// the avatar. Rows without a logo URL never match.
void TenantListModel::logoArrived(const QString& url) {
    for (int i = 0; i < rowCount(); ++i) {
        if (m_rows[static_cast<std::size_t>(i)].record.logoUrl == url)
            emit dataChanged(index(i), index(i), {LogoRole});
    }
}

int TenantListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TenantListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TenantRow& item = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        // The display role and the title role give the same text.
        case TitleRole:
            return item.title;
        case EmailRole:
            return item.record.email;
        case OwnerRole:
            return item.record.ownerName;
        case ActiveRole:
            return item.record.isActive;
        case TypeRole:
            return item.record.type;
        case LogoRole:
            // Without a logo URL the role yields a null pixmap, which `paint` turns into the icon
            // avatar.
            return item.record.logoUrl ? m_logos->picture(*item.record.logoUrl) : QPixmap();
        default:
            return {};
    }
}

TenantCardDelegate::TenantCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int TenantCardDelegate::scaled(int logical) const {
    return kit::px(logical, m_scale);
}

TenantCardDelegate::Geometry TenantCardDelegate::geometry(const QRect& rect,
                                                          Qt::LayoutDirection direction) const {
    Geometry g;
    // The card is inset 16 on each side and 6 above and below within the row. At scale 1, a row
    // from x 0 to 431 gives a card from 16 to 415.
    g.card = rect.adjusted(scaled(16), scaled(6), -scaled(16), -scaled(6));
    const QRect inner = g.card.adjusted(scaled(16), scaled(14), -scaled(12), -scaled(14));
    const int avatar = scaled(52);
    const int button = scaled(40);
    // Laid out left to right, then mirrored for right-to-left.
    QRect avatarRect(inner.left(), inner.center().y() - avatar / 2, avatar, avatar);
    // Remove sits flush against the inner right edge, and edit sits 4 further toward the text. The
    // text column runs from 14 past the avatar to 8 before edit.
    QRect removeRect(inner.right() - button + 1, inner.center().y() - button / 2, button, button);
    QRect editRect = removeRect.translated(-button - scaled(4), 0);
    const int textLeft = avatarRect.right() + scaled(14);
    const int textRight = editRect.left() - scaled(8);
    const int line = scaled(22);
    QRect titleRect(textLeft, inner.top(), textRight - textLeft, scaled(26));
    QRect emailRect(textLeft, titleRect.bottom() + scaled(4), textRight - textLeft, line);
    QRect ownerRect(textLeft, emailRect.bottom() + scaled(2), textRight - textLeft, line);
    g.avatar = avatarRect;
    g.title = titleRect;
    g.email = emailRect;
    g.owner = ownerRect;
    g.edit = editRect;
    g.remove = removeRect;
    if (direction == Qt::RightToLeft) {
        // Each rect is reflected about the card's centre. With a card from 16 to 415, a rect
        // ending at 100 moves to start at 331.
        auto mirror = [&](QRect& r) { r.moveLeft(g.card.left() + g.card.right() - r.right()); };
        for (QRect* r : {&g.avatar, &g.title, &g.email, &g.owner, &g.edit, &g.remove})
            mirror(*r);
    }
    return g;
}

QSize TenantCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The sum mirrors the vertical stack in `geometry`: row margins 6 twice, inner margins 14
    // twice, title 26, gap 4, two lines of 22 and a gap of 2. At scale 1 that is 116. Each term is
    // rounded separately, just as there.
    return QSize(option.rect.width(),
                 scaled(6) * 2 + scaled(14) * 2 + scaled(26) + scaled(4) + scaled(22) * 2 + scaled(2));
}

TenantCardDelegate::Part TenantCardDelegate::partAt(const QRect& rect, const QPoint& point,
                                                    Qt::LayoutDirection direction) const {
    // The button checks come before the e-mail check, and the margin outside the card reports
    // `None`.
    const Geometry g = geometry(rect, direction);
    if (!g.card.contains(point))
        return Part::None;
    if (g.edit.contains(point))
        return Part::Edit;
    if (g.remove.contains(point))
        return Part::Delete;
    if (g.email.contains(point))
        return Part::Email;
    return Part::Card;
}

bool TenantCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const Part part = partAt(option.rect, mouse->position().toPoint(), option.direction);
            if (part != Part::None)
                emit clicked(index.row(), part);
            // Any left release is consumed, even in the margin, so the base delegate never sees
            // it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void TenantCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto& colors = Theme::colors();
    const bool active = index.data(TenantListModel::ActiveRole).toBool();
    const bool rtl = option.direction == Qt::RightToLeft;
    const Geometry g = geometry(option.rect, option.direction);
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QColor blue = kit::blue(600);
    const QColor grey = kit::grey();
    const bool hovered = option.state & QStyle::State_MouseOver;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the one-pixel outline on whole pixels.
    card.addRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), scaled(12), scaled(12));
    // A suspended gym's card is greyed.
    QColor fill = active ? kit::white() : kit::grey(200);
    if (hovered)
        fill = fill.darker(103);
    painter->fillPath(card, fill);
    painter->setPen(QPen(colors.outlineVariant, 1));
    painter->drawPath(card);

    // Avatar: the logo when there is one, otherwise a fitness or person icon.
    const QPixmap logo = index.data(TenantListModel::LogoRole).value<QPixmap>();
    QPainterPath circle;
    circle.addEllipse(QRectF(g.avatar));
    if (!logo.isNull()) {
        painter->save();
        painter->setClipPath(circle);
        // Scaled once per logo, size and pixel ratio, not on every frame.
        const QString key = QStringLiteral("tenant-logo/%1/%2x%3/%4")
                                .arg(logo.cacheKey())
                                .arg(g.avatar.width())
                                .arg(g.avatar.height())
                                .arg(ratio);
        QPixmap shown;
        if (!QPixmapCache::find(key, &shown)) {
            // Expanding keeps the aspect ratio while covering the whole circle. The clip path then
            // crops the overflow.
            shown = logo.scaled(g.avatar.size() * ratio, Qt::KeepAspectRatioByExpanding,
                                Qt::SmoothTransformation);
            shown.setDevicePixelRatio(ratio);
            QPixmapCache::insert(key, shown);
        }
        // The scaled pixmap is in device pixels, so it is centred using its size divided by the
        // pixel ratio.
        const QSizeF logical = QSizeF(shown.size()) / ratio;
        painter->drawPixmap(QPointF(g.avatar.center()) - QPointF(logical.width() / 2, logical.height() / 2),
                            shown);
        painter->restore();
    } else {
        const QColor tone = active ? blue : grey;
        // The tint is the tone at 12 percent alpha. The icon is a fitness glyph only for type
        // "gym" and a person glyph for every other type.
        painter->fillPath(circle, kit::withAlpha(tone, 0.12));
        const bool gym = index.data(TenantListModel::TypeRole).toString() == QLatin1String("gym");
        const int icon = scaled(28);
        painter->drawPixmap(
            QRect(g.avatar.center() - QPoint(icon / 2, icon / 2), QSize(icon, icon)),
            app_icons::glyph(gym ? app_icons::Glyph::Fitness : app_icons::Glyph::Person, tone, icon, ratio));
    }

    const Qt::Alignment leading =
        Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    // Title: bold; struck through and grey for a suspended gym.
    QFont title = Theme::titleMedium(m_scale);
    title.setWeight(QFont::Bold);
    title.setStrikeOut(!active);
    painter->setFont(title);
    painter->setPen(active ? colors.onSurface : grey);
    painter->drawText(g.title, leading,
                      QFontMetrics(title).elidedText(index.data(TenantListModel::TitleRole).toString(),
                                                     Qt::ElideRight, g.title.width()));

    // A row: icon, text, and for the e-mail a copy icon after the text.
    auto row = [&](const QRect& rect, app_icons::Glyph glyph, const QString& text, bool copy) {
        const int icon = scaled(16);
        const int gap = scaled(6);
        QRect iconRect(rtl ? rect.right() - icon + 1 : rect.left(), rect.center().y() - icon / 2, icon, icon);
        painter->drawPixmap(iconRect, app_icons::glyph(glyph, colors.onSurfaceVariant, icon, ratio));
        QFont body = Theme::bodyMedium(m_scale);
        painter->setFont(body);
        painter->setPen(colors.onSurfaceVariant);
        // Room for the copy icon is taken from the text width, so a long address is elided before
        // the icon.
        const int reserve = copy ? icon + gap : 0;
        const int textWidth = rect.width() - icon - gap - reserve;
        const QString shown = QFontMetrics(body).elidedText(text, Qt::ElideRight, textWidth);
        const int used = QFontMetrics(body).horizontalAdvance(shown);
        QRect textRect(rtl ? rect.left() + reserve : iconRect.right() + gap + 1, rect.top(), textWidth,
                       rect.height());
        painter->drawText(textRect, leading, shown);
        if (copy) {
            // The copy icon follows the visible text, not the end of the rect. With rect left at
            // 100, icon 16 and gap 6, text starts at 123; 80 pixels of text put the icon at 209.
            const int x = rtl ? textRect.right() - used - gap - icon : textRect.left() + used + gap;
            painter->drawPixmap(QRect(x, iconRect.top(), icon, icon),
                                app_icons::glyph(app_icons::Glyph::Copy, blue, icon, ratio));
        }
    };
    row(g.email, app_icons::Glyph::Mail, index.data(TenantListModel::EmailRole).toString(), true);
    row(g.owner, app_icons::Glyph::Person, index.data(TenantListModel::OwnerRole).toString(), false);

    // Edit (blue pencil) and delete (red bin), each on a faint round tint.
    auto button = [&](const QRect& rect, app_icons::Glyph glyph, const QColor& color) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kit::withAlpha(color, 0.10));
        painter->drawEllipse(rect);
        const int icon = scaled(20);
        // QRect's centre of a 40-wide rect is left plus 19, so subtracting 9 places a 20-wide icon
        // 10 in from each side.
        painter->drawPixmap(QRect(rect.center() - QPoint(icon / 2 - 1, icon / 2 - 1), QSize(icon, icon)),
                            app_icons::glyph(glyph, color, icon, ratio));
    };
    button(g.edit, app_icons::Glyph::Edit, blue);
    button(g.remove, app_icons::Glyph::Delete, kit::red(600));
    painter->restore();
}

}  // namespace torvel

#include "moc_tenant_list_model.cpp"
