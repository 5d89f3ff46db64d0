/*
 * Shows, as a scrolling list of cards, every document of a store collection whose chosen field
 * equals a given value, with loading, error and empty pages. GenericContentListScreen subscribes
 * on its first show and passes each snapshot to GenericContentListModel. The model keeps each
 * document's raw data and derives a title, a dated line and a profile picture address for every
 * row. GenericContentCardDelegate paints each row as a shadowed card with a round avatar, at a
 * scale the screen recomputes from the window width on every show and resize. A language change
 * rebuilds all derived texts from the stored data.
 */
#include "app/screens/common/generic_list_screen.h"

#include "app/utils/responsive_layout.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/models/iso_date.h"
#include "app/models/program_model.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace {

using cloud::EncodableMap;
using cloud::EncodableValue;
using platform::toolkit::Theme;

// Checked in this order. The first key present picks the label, even when its value cannot be
// turned into a date.
const char* const kDatedKeys[][2] = {{"joinedAt", "label_date_joined"},
                                     {"startDate", "label_date_started"},
                                     {"assignedDate", "label_date_assigned"},
                                     {"createdAt", "label_date_added"}};

// Wraps the key in an EncodableValue to look it up. Returns null when the key is absent, otherwise
// a pointer into the map that lives as long as the map.
const EncodableValue* find(const EncodableMap& data, const char* key) {
    const auto found = data.find(EncodableValue(key));
    return found == data.end() ? nullptr : &found->second;
}

// Strings pass through, integers and doubles are printed, and booleans become true or false. Any
// other type, null included, gives an empty string.
QString textOf(const EncodableValue& value) {
    if (const auto* text = value.getIf<std::string>())
        return QString::fromStdString(*text);
    if (const auto* number = value.getIf<std::int64_t>())
        return QString::number(*number);
    if (const auto* number = value.getIf<double>())
        return QString::number(*number);
    if (const auto* flag = value.getIf<bool>())
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// The card's geometry in logical pixels before scaling.
constexpr double kCardRadius = 12, kCardGap = 10, kCardPadding = 16, kAvatarRadius = 24, kAvatarIcon = 24;
// Font pixel sizes of the title and date lines and the list's outer margin, also before scaling.
constexpr double kTitleSize = 16, kDateSize = 12, kListMargin = 15;

}  // namespace

// Example: {name: null, programName: X} skips the null name, finds no title, then takes X. The
// fallback keys accept even a null value, which textOf turns into an empty title. A document with
// none of the five keys gets the translated label_untitled.
QString genericCardTitle(const EncodableMap& data) {
    QString title;
    bool found = false;
    for (const char* key : {"name", "title"}) {
        const EncodableValue* value = find(data, key);
        if (value != nullptr && !value->isNull()) {
            title = textOf(*value);
            found = true;
            break;
        }
    }
    if (!found) {
        for (const char* key : {"programName", "dietName", "planName"}) {
            if (const EncodableValue* value = find(data, key)) {
                title = textOf(*value);
                found = true;
                break;
            }
        }
    }
    if (!found)
        return platform::toolkit::tr(QStringLiteral("label_untitled"));
    // Every found title, even an empty one, passes through shownProgramTitle before display.
    return models::shownProgramTitle(title);
}

// Timestamps become local calendar dates, and strings are parsed by parseIsoText. An unparsable
// string or any other type keeps the label but leaves the date empty. When none of the keys
// exists, the result is an empty struct.
GenericCardDate genericCardDate(const EncodableMap& data) {
    for (const auto& [key, label] : kDatedKeys) {
        const EncodableValue* value = find(data, key);
        if (value == nullptr)
            continue;
        GenericCardDate result{QString::fromLatin1(label), QString()};
        if (const auto* time = value->getIf<cloud::Timestamp>()) {
            result.date = QDateTime::fromMSecsSinceEpoch(time->toMilliseconds(), Qt::LocalTime)
                              .toString(QStringLiteral("yyyy-MM-dd"));
        } else if (const auto* text = value->getIf<std::string>()) {
            if (const auto parsed = models::parseIsoText(QString::fromStdString(*text)))
                result.date = parsed->toString(QStringLiteral("yyyy-MM-dd"));
        }
        return result;
    }
    return {};
}

// An empty date drops the whole line, label included, so the delegate draws the title alone and
// sizeHint gives a shorter card.
QString genericCardDateLine(const EncodableMap& data) {
    const GenericCardDate date = genericCardDate(data);
    if (date.date.isEmpty())
        return QString();
    return platform::toolkit::tr(date.labelKey) + QStringLiteral(": ") + date.date;
}

// ---------------------------------------------------------------------------------------------------------

GenericContentListModel::GenericContentListModel(QObject* parent)
    : QAbstractListModel(parent), m_avatars(new ImageCache(this)) {
    // Each picture the cache finishes loading triggers avatarArrived with its address.
    connect(m_avatars, &ImageCache::arrived, this, &GenericContentListModel::avatarArrived);
}

// Until a profile picture arrives (or when it never does) the avatar stays a plain tinted circle.
void GenericContentListModel::avatarArrived(const QString& url) {
    // Several rows may share one address, so every match is refreshed. Only AvatarRole is
    // reported, so views repaint the avatar without rereading the texts.
    for (int i = 0; i < rowCount(); ++i) {
        if (m_rows[static_cast<std::size_t>(i)].profileUrl == url)
            emit dataChanged(index(i), index(i), {AvatarRole});
    }
}

// Rows are rebuilt from scratch inside a model reset. The raw data is kept so retranslate can redo
// titles and date lines without a new snapshot.
void GenericContentListModel::setDocuments(const std::vector<cloud::DocumentSnapshot>& documents) {
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(documents.size());
    for (const auto& document : documents) {
        Row row;
        row.id = QString::fromStdString(document.id);
        row.data = document.data;
        row.title = genericCardTitle(document.data);
        row.dateLine = genericCardDateLine(document.data);
        if (const EncodableValue* url = find(document.data, "profileUrl"))
            row.profileUrl = url->is<std::string>() ? textOf(*url) : QString();
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

void GenericContentListModel::retranslate() {
    for (Row& row : m_rows) {
        row.title = genericCardTitle(row.data);
        row.dateLine = genericCardDateLine(row.data);
    }
    // Skipped for an empty model, because index(rowCount() - 1) would then be index(-1), which is
    // invalid.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

int GenericContentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant GenericContentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        // The view's default display text and the title role return the same value.
        case TitleRole:
            return row.title;
        case DateLineRole:
            return row.dateLine;
        case ProfileUrlRole:
            return row.profileUrl;
        case DocumentIdRole:
            return row.id;
        case AvatarRole:
            // With no address, or while the cache holds no picture for it, no avatar is returned.
            if (row.profileUrl.isEmpty())
                return {};
            if (const QPixmap avatar = m_avatars->picture(row.profileUrl); !avatar.isNull())
                return avatar;
            return {};
        default:
            return {};
    }
}

// ---------------------------------------------------------------------------------------------------------

GenericContentCardDelegate::GenericContentCardDelegate(QIcon icon, QColor color, QObject* parent)
    : QStyledItemDelegate(parent), m_icon(std::move(icon)), m_color(std::move(color)) {}

// Height is the taller of the avatar's diameter and the text block, which is the title plus, when
// a date line exists, 4 scaled pixels and the date height. Two paddings and the gap below the card
// are added, and the width follows the view.
QSize GenericContentCardDelegate::sizeHint(const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    const double s = m_scale;
    const QFontMetrics title(Theme::font(platform::toolkit::TextStyle::TitleMedium, s));
    const QFontMetrics date(Theme::font(platform::toolkit::TextStyle::BodyMedium, s));
    int text = title.height();
    if (!index.data(GenericContentListModel::DateLineRole).toString().isEmpty())
        text += kit::px(4, s) + date.height();
    const int content = std::max(kit::px(2 * kAvatarRadius, s), text);
    return QSize(option.rect.width(), content + kit::px(2 * kCardPadding, s) + kit::px(kCardGap, s));
}

void GenericContentCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const double s = m_scale;
    const bool rtl = option.direction == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The card is inset 2 pixels at each side and 1 at the top, and the scaled gap is cut from the
    // bottom, so consecutive cards are separated by that gap.
    QRectF card = QRectF(option.rect).adjusted(2, 1, -2, -kit::px(kCardGap, s));
    const double radius = kCardRadius * s;
    // Elevation 2: a soft shadow under the card.
    for (int i = 3; i >= 1; --i) {
        // Three layers, farthest first: i = 3 is shifted down 2.1 pixels at alpha 10/255, i = 2 by
        // 1.4 at 20/255, and i = 1 by 0.7 at 30/255, so the darkest layer sits closest to the
        // card.
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(0, i * 0.7), radius, radius);
        painter->fillPath(shadow, kit::blackAlpha(10 * (4 - i) / 255.0));
    }
    QPainterPath body;
    body.addRoundedRect(card, radius, radius);
    // The white body is filled after the shadows, so it covers them everywhere except the strip
    // below the card.
    painter->fillPath(body, kit::white());

    const double padding = kCardPadding * s;
    const double avatarSize = 2 * kAvatarRadius * s;
    // The avatar sits on the leading side, against the right padding in a right-to-left layout and
    // the left padding otherwise, and is centred vertically on the card.
    const double avatarX = rtl ? card.right() - padding - avatarSize : card.left() + padding;
    const QRectF avatar(avatarX, card.center().y() - avatarSize / 2, avatarSize, avatarSize);
    QPainterPath circle;
    circle.addEllipse(avatar);
    // The tinted circle is drawn first and stays visible when no picture covers it.
    painter->fillPath(circle, kit::withAlpha(m_color, 0.1));

    const QString profileUrl = index.data(GenericContentListModel::ProfileUrlRole).toString();
    if (!profileUrl.isEmpty()) {
        const QPixmap picture = index.data(GenericContentListModel::AvatarRole).value<QPixmap>();
        if (!picture.isNull()) {
            painter->save();
            painter->setClipPath(circle);
            // The picture is scaled in device pixels with KeepAspectRatioByExpanding, so its
            // shorter side exactly fills the circle.
            const QPixmap fitted =
                picture.scaled(avatar.size().toSize() * painter->device()->devicePixelRatioF(),
                               Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            QRectF source(QPointF(0, 0), fitted.size());
            const QSizeF target = avatar.size() * painter->device()->devicePixelRatioF();
            // The centred target-sized part is cut out. Example: a 200×100 picture for a 48×48
            // avatar at ratio 1 scales to 96×48, and the source rectangle starts at x 24, y 0, 48
            // pixels wide.
            source = QRectF((fitted.width() - target.width()) / 2, (fitted.height() - target.height()) / 2,
                            target.width(), target.height());
            painter->drawPixmap(avatar, fitted, source);
            painter->restore();
        }
    } else {
        const int iconSize = kit::px(kAvatarIcon, s);
        const QRect iconRect(QPoint(qRound(avatar.center().x() - iconSize / 2.0),
                                    qRound(avatar.center().y() - iconSize / 2.0)),
                             QSize(iconSize, iconSize));
        QPixmap glyph = m_icon.pixmap(iconRect.size(), painter->device()->devicePixelRatioF());
        if (!glyph.isNull()) {
            // SourceIn keeps the glyph's alpha but replaces its colour, so any icon is drawn in
            // the card colour.
            QPainter recolor(&glyph);
            recolor.setCompositionMode(QPainter::CompositionMode_SourceIn);
            recolor.fillRect(glyph.rect(), m_color);
        }
        painter->drawPixmap(iconRect, glyph);
    }

    // Theme fonts whose pixel size is overridden by the scaled constants, so the title and date
    // sizes follow the scale exactly.
    const QFont titleFont = [&] {
        QFont font = Theme::font(platform::toolkit::TextStyle::TitleMedium, s);
        font.setPixelSize(kit::px(kTitleSize, s));
        font.setBold(true);
        return font;
    }();
    const QFont dateFont = [&] {
        QFont font = Theme::font(platform::toolkit::TextStyle::BodyMedium, s);
        font.setPixelSize(kit::px(kDateSize, s));
        return font;
    }();
    const double gap = 12 * s;
    // The text area is the padded card with the avatar side removed, leaving a 12-pixel scaled gap
    // next to the avatar.
    QRectF text = card.adjusted(padding, padding, -padding, -padding);
    if (rtl)
        text.setRight(avatar.left() - gap);
    else
        text.setLeft(avatar.right() + gap);
    const QString title = index.data(GenericContentListModel::TitleRole).toString();
    const QString dateLine = index.data(GenericContentListModel::DateLineRole).toString();
    // AlignAbsolute stops Qt from mirroring Left and Right again, since the side was already
    // chosen from the item's direction.
    const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const QFontMetricsF titleMetrics(titleFont), dateMetrics(dateFont);
    // The title and the optional date line are stacked as one block centred on the card's vertical
    // middle.
    const double block = titleMetrics.height() + (dateLine.isEmpty() ? 0 : 4 * s + dateMetrics.height());
    QRectF titleRect(text.left(), card.center().y() - block / 2, text.width(), titleMetrics.height());
    painter->setFont(titleFont);
    painter->setPen(Theme::colors().onSurface);
    // A long title is elided at its right end to fit the text width; the date line below is
    // handled the same way.
    painter->drawText(titleRect, side | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, titleRect.width()));
    if (!dateLine.isEmpty()) {
        QRectF dateRect(text.left(), titleRect.bottom() + 4 * s, text.width(), dateMetrics.height());
        painter->setFont(dateFont);
        painter->setPen(kit::grey(600));
        painter->drawText(dateRect, side | Qt::AlignVCenter,
                          dateMetrics.elidedText(dateLine, Qt::ElideRight, dateRect.width()));
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------------------------

GenericContentListScreen::GenericContentListScreen(QString title, QString collection, QString filterField,
                                                   cloud::EncodableValue filterValue, QIcon icon,
                                                   QColor color, QWidget* parent)
    : QWidget(parent),
      m_title(std::move(title)),
      m_collection(std::move(collection)),
      m_filterField(std::move(filterField)),
      m_filterValue(std::move(filterValue)),
      m_icon(std::move(icon)),
      m_color(std::move(color)) {
    setObjectName(QStringLiteral("genericContentListScreen"));
    kit::setPageBackground(this, kit::grey(100));

    auto* layout = new QVBoxLayout(this);
    // Zero margins and spacing let the app bar span the full width, directly above the pages.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new AppBar(m_title, m_color, true, this);
    m_bar->titleLabel()->setObjectName(QStringLiteral("listTitle"));
    layout->addWidget(m_bar);

    // Pages are added in the order loading, error, empty, list. Switching always goes by widget,
    // not by index.
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("listPages"));
    layout->addWidget(m_pages, 1);

    auto* loadingPage = new QWidget(m_pages);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    m_loading = new QProgressBar(loadingPage);
    m_loading->setObjectName(QStringLiteral("loadingIndicator"));
    // A 0 to 0 range turns the progress bar into a busy indicator.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setMaximumWidth(160);
    loadingLayout->addWidget(m_loading, 0, Qt::AlignCenter);
    m_pages->addWidget(loadingPage);

    m_error = new QLabel(m_pages);
    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_pages->addWidget(m_error);

    auto* emptyPage = new QWidget(m_pages);
    emptyPage->setObjectName(QStringLiteral("emptyState"));
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addStretch();
    m_emptyIcon = new QLabel(emptyPage);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyText = new QLabel(emptyPage);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyIcon);
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addStretch();
    m_pages->addWidget(emptyPage);

    m_model = new GenericContentListModel(this);
    m_delegate = new GenericContentCardDelegate(m_icon, m_color, this);
    m_list = new QListView(m_pages);
    m_list->setObjectName(QStringLiteral("contentList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // No selection and no editing: the list only displays cards.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_pages->addWidget(m_list);

    // Texts and scale are set before the first show, so every page is ready before listening
    // starts.
    retranslate();
    applyScale();
}

void GenericContentListScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The scale is recomputed now that the widget sits in its window, then listening starts;
    // listen ignores every later show.
    applyScale();
    listen();
}

void GenericContentListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

void GenericContentListScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// The subscription lives as long as the page: the registration ends with it.
void GenericContentListScreen::listen() {
    // Prevents a second subscription when the page is hidden and shown again.
    if (m_listening)
        return;
    m_listening = true;
    // The loading page is the parent of the progress bar, so it is reached through the bar.
    m_pages->setCurrentWidget(m_loading->parentWidget());
    const auto query = cloud::Store::instance()
                           .collection(m_collection.toStdString())
                           .where(m_filterField.toStdString(), cloud::Op::Equal, m_filterValue);
    m_registration = query.listen(
        this, [this](const cloud::QuerySnapshot& snapshot) { showSnapshot(snapshot); },
        [this](const cloud::CloudError& error) { showError(error); });
}

void GenericContentListScreen::showSnapshot(const cloud::QuerySnapshot& snapshot) {
    // Once an error is recorded, the screen stays on the error page and later snapshots are
    // dropped.
    if (m_failure)
        return;
    m_model->setDocuments(snapshot.documents);
    // An empty snapshot shows the empty page, reached as the parent of the icon; otherwise the
    // list shows.
    m_pages->setCurrentWidget(snapshot.empty() ? m_emptyIcon->parentWidget() : static_cast<QWidget*>(m_list));
}

void GenericContentListScreen::showError(const cloud::CloudError& error) {
    qDebug().noquote() << "The list could not be read: " + QString::fromUtf8(error.what());
    // The error is stored before retranslate so that call fills the error label from it. Keeping
    // it also lets a later language change rebuild the message.
    m_failure = error;
    retranslate();
    m_pages->setCurrentWidget(m_error);
}

void GenericContentListScreen::retranslate() {
    m_emptyText->setText(platform::toolkit::tr(QStringLiteral("msg_no_data_registered")));
    // The error label is set only once a failure is recorded. refusalText supplies the error
    // parameter of the translated message.
    if (m_failure)
        m_error->setText(platform::toolkit::tr(QStringLiteral("err_generic_error"),
                                               {{QStringLiteral("error"), refusalText(*m_failure)}}));
    m_model->retranslate();
}

void GenericContentListScreen::applyScale() {
    const QWidget* window = this->window();
    // The scale follows the window's width, falling back to this widget's own width when window()
    // gives null.
    const double scale = torvel::ScaleContext::scaleFor(window != nullptr ? window->width() : width());
    m_scale = scale;

    m_bar->applyScale(scale);

    QFont errorFont = Theme::bodyMedium(scale);
    errorFont.setPixelSize(kit::px(14, scale));
    m_error->setFont(errorFont);

    const int emptyIcon = kit::px(80, scale);
    QPixmap glyph = m_icon.pixmap(QSize(emptyIcon, emptyIcon), devicePixelRatioF());
    if (!glyph.isNull()) {
        QPainter recolor(&glyph);
        recolor.setCompositionMode(QPainter::CompositionMode_SourceIn);
        recolor.fillRect(glyph.rect(), kit::grey(400));
    }
    m_emptyIcon->setPixmap(glyph);
    QFont emptyFont = Theme::bodyLarge(scale);
    emptyFont.setPixelSize(kit::px(18, scale));
    m_emptyText->setFont(emptyFont);
    kit::setTextColor(m_emptyText, kit::grey(500));

    const int margin = kit::px(kListMargin, scale);
    m_list->setSpacing(0);
    m_list->setContentsMargins(margin, margin, margin, margin);
    // This stylesheet replaces the one set in the constructor: it keeps the transparent background
    // and adds the scaled padding.
    m_list->setStyleSheet(
        QStringLiteral("QListView { background: transparent; padding: %1px; }").arg(margin));
    m_delegate->setScale(scale);
    // The delegate's scale has changed, so doItemsLayout makes the view ask sizeHint again for
    // every row.
    m_list->doItemsLayout();
}

}  // namespace torvel

#include "moc_generic_list_screen.cpp"
