/*
 * Shows one coach's record from a document map handed in at construction, and this view of the
 * record stays fixed; only the four count tiles follow the store, through live count listeners
 * opened once by the constructor. The constructor builds the widget tree and then calls
 * applyScale, which styles everything and ends in retranslate, which fills every text from the
 * translated defaults. Each resize runs applyScale and then relayout, because relayout sizes the
 * tiles with the scale that applyScale stored. Tiles push a filtered list screen, info rows copy
 * their values to the clipboard, and the status button writes the opposite of the shown isActive
 * and then leaves the screen.
 */
#include "app/screens/admin/coach_details_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"
#include "app/screens/admin/admin_gym_icons.h"
#include "app/screens/admin/directory_cards.h"
#include "app/screens/admin/gym_logo_view.h"
#include "app/screens/common/generic_list_screen.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/contact_links.h"
#include "app/utils/kit/card_look.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/count_tile.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/tappable_frame.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
namespace cards = directory_cards;
using toolkit::Theme;

namespace {

using kit::px;

// One count tile's fixed setup: its object name, the translation key of its label, the collection
// it counts and lists, the key of the list screen's title, and its glyph and colour.
struct TileKind {
    const char* name;
    const char* labelKey;
    const char* collection;
    const char* titleKey;
    app_icons::Glyph glyph;
    QColor color;
};

// Indexed by the Tile enum, so the entries must keep the order PlayersTile, CoursesTile,
// DietsTile, SupplementsTile; openTile, tileTitle, listenCounts and retranslate all read
// kTiles[tile].
const TileKind kTiles[CoachDetailsScreen::TileCount] = {
    {"playersTile", "coach_stats_players", "players", "players_of_coach", app_icons::Glyph::Group,
     kit::orange(500)},
    {"coursesTile", "coach_stats_courses", "programs", "courses_of_coach", app_icons::Glyph::Fitness,
     kit::blue(500)},
    {"dietsTile", "coach_stats_diets", "diets", "diets_of_coach", app_icons::Glyph::Menu, kit::green(500)},
    {"supplementsTile", "coach_stats_supplements", "supplements", "supplements_of_coach",
     app_icons::Glyph::Medication, kit::redAccent(200)},
};

// One line of text cut with an ellipsis where it does not fit, on the reading side of the row.
class ElidedLabel : public QWidget {
  public:
    using QWidget::QWidget;
    // The text is also stored as the "text" property, so it can be read through QObject properties
    // like a QLabel's text, and the geometry is updated because sizeHint depends on it.
    void setText(const QString& text) {
        m_text = text;
        setProperty("text", text);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    // The preferred width is the whole unelided text, while the minimum width is zero, so a layout
    // can shrink the label and paintEvent then cuts the text.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // The value keeps its own direction (an address or a number stays left to right in Arabic) and
        // sits on the reading side of the row.
        QTextOption option((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                           Qt::AlignAbsolute | Qt::AlignVCenter);
        // Qt::AlignAbsolute stops Qt from mirroring the alignment chosen above a second time in a
        // right-to-left layout.
        option.setTextDirection(m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        // elidedText cuts to the current width, so a value too long for the row ends in an
        // ellipsis rather than wrapping or overflowing.
        p.drawText(QRectF(rect()), fontMetrics().elidedText(m_text, Qt::ElideRight, width()), option);
    }

  private:
    QString m_text;
};

}  // namespace

// The defaults are translated when this runs, which is why retranslate calls it again after a
// language change; phone and profileUrl default to empty, and isActive defaults to true when the
// key is missing.
CoachDetails coachDetailsFrom(const cloud::EncodableMap& data) {
    models::DocumentReader reader("users", data);
    CoachDetails coach;
    coach.name = cards::textOr(reader, "name", toolkit::tr(QStringLiteral("coach_unknown")));
    coach.email = cards::textOr(reader, "email", toolkit::tr(QStringLiteral("no_email")));
    coach.phone = cards::textOr(reader, "phone", QString());
    coach.branch = cards::textOr(reader, "branch", toolkit::tr(QStringLiteral("unknown_branch")));
    coach.profileUrl = cards::textOr(reader, "profileUrl", QString());
    coach.isActive = cards::flagOr(reader, "isActive", true);
    return coach;
}

// Both bounds are strict: a width of exactly 1100 gives 3 columns and a width of exactly 600 gives
// 2.
int coachStatsColumns(double width) {
    if (width > 1100)
        return 4;
    if (width > 600)
        return 3;
    return 2;
}

// Writes the negation of what the screen shows: a coach shown as active (true) yields {isActive:
// false}, which freezes the account.
cloud::EncodableMap coachToggledFields(bool shownActive) {
    cloud::EncodableMap fields;
    fields[cloud::EncodableValue(std::string("isActive"))] = cloud::EncodableValue(!shownActive);
    return fields;
}

// ---------------------------------------------------------------------------------------------------------

// A row of the information card: glyph, the label over the value, and a copy glyph when it copies.
class CoachDetailsScreen::InfoRow : public TappableFrame {
  public:
    // Only copyable rows get a tap handler; the branch row is built with copyable false and so
    // does nothing when clicked.
    InfoRow(const char* name, const char* labelKey, cards::Glyph glyph, bool copyable, QWidget* parent)
        : TappableFrame(parent), m_labelKey(labelKey), m_glyph(glyph), m_copyable(copyable) {
        setObjectName(QString::fromLatin1(name));
        setAttribute(Qt::WA_StyledBackground, true);
        if (copyable)
            setOnTap([this] { copy(); });
        auto* row = new QHBoxLayout(this);
        m_icon = new QLabel(this);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        m_label = new QLabel(this);
        m_value = new ElidedLabel(this);
        m_value->setObjectName(QStringLiteral("rowValue"));
        texts->addWidget(m_label);
        texts->addWidget(m_value);
        row->addWidget(m_icon);
        row->addLayout(texts, 1);
        m_copy = new QLabel(this);
        m_copy->setObjectName(QStringLiteral("copyIcon"));
        m_copy->setVisible(copyable);
        row->addWidget(m_copy);
        // The child widgets let mouse events pass through, so a press anywhere on the row reaches
        // the TappableFrame and triggers the copy.
        for (QWidget* part : std::initializer_list<QWidget*>{m_icon, m_label, m_value, m_copy})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    std::function<void(const QString&)> onCopy;

    void setValue(const QString& value) {
        // The raw value is kept apart from the shown text, so copying a missing value passes an
        // empty string (which copyValue ignores) and never copies the "unavailable" placeholder.
        m_raw = value;
        // An empty value shows that it is missing.
        m_value->setText(value.isEmpty() ? toolkit::tr(QStringLiteral("value_unavailable")) : value);
    }
    QString shownValue() const { return m_value->text(); }
    void retranslate() { m_label->setText(toolkit::tr(QString::fromLatin1(m_labelKey))); }

    void applyScale(double scale) {
        const auto& c = Theme::colors();
        const int icon = px(22, scale);
        m_icon->setPixmap(cards::glyph(m_glyph, c.primary, icon));
        m_copy->setPixmap(cards::glyph(cards::Glyph::Copy, kit::grey(500), px(18, scale)));
        QFont label = Theme::bodyMedium(scale);
        label.setPixelSize(px(12, scale));
        m_label->setFont(label);
        kit::setTextColor(m_label, c.onSurfaceVariant);
        QFont value = Theme::titleMedium(scale);
        value.setWeight(QFont::Bold);
        m_value->setFont(value);
        m_value->setMinimumHeight(QFontMetrics(value).height());
        layout()->setContentsMargins(px(16, scale), px(10, scale), px(16, scale), px(10, scale));
        layout()->setSpacing(px(14, scale));
        // A copying row answers the pointer and the keyboard like a tappable card without a frame.
        const kit::CardLook bare{kit::transparent(), kit::transparent(), 12, 1};
        // Both looks use a transparent background and border, so a row blends into the information
        // card; only a copying row gets the tappable style with its focus and hover colour.
        setStyleSheet(m_copyable ? kit::tappableCardStyle(objectName(), bare, c.primary, scale)
                                 : kit::cardStyle(objectName(), bare, scale));
    }

  private:
    // onCopy is set by the screen after construction; if it is not set, a tap on the row does
    // nothing.
    void copy() {
        if (onCopy)
            onCopy(m_raw);
    }

    const char* m_labelKey;
    cards::Glyph m_glyph;
    bool m_copyable;
    QString m_raw;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    ElidedLabel* m_value = nullptr;
    QLabel* m_copy = nullptr;
};

// ---------------------------------------------------------------------------------------------------------

CoachDetailsScreen::CoachDetailsScreen(cloud::EncodableMap coachData, QString coachId, QWidget* parent)
    : QWidget(parent), m_data(std::move(coachData)), m_coachId(std::move(coachId)) {
    setObjectName(QStringLiteral("coachDetailsScreen"));
    kit::setPageBackground(this, kit::pageBackground());
    // m_coach is derived from m_data here and again in every retranslate, so the original map must
    // stay in m_data.
    m_coach = coachDetailsFrom(m_data);
    const auto& c = Theme::colors();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_bar = new AppBar(m_coach.name, c.primary, true, this);
    m_bar->titleLabel()->setObjectName(QStringLiteral("coachTitle"));
    page->addWidget(m_bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("coachDetailsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder has no parent until setWidget hands it to the scroll area, which then owns it.
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("coachDetailsHolder"));
    kit::setPageBackground(holder, kit::pageBackground());
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(holder);
    m_content->setObjectName(QStringLiteral("coachDetailsContent"));
    // The content is centred and aligned to the top; relayout fixes its width, which caps it at
    // 800 on wide screens.
    holderRow->addWidget(m_content, 1, Qt::AlignTop | Qt::AlignHCenter);
    m_column = new QVBoxLayout(m_content);
    m_scroll->setWidget(holder);
    page->addWidget(m_scroll, 1);

    // Photo with the status badge at its corner.
    m_photoBox = new QWidget(m_content);
    // 110 is the starting diameter; applyScale later sets the scaled diameter and the size of the
    // photo box.
    m_photo = new GymLogoView(110, gym_icons::Glyph::Person, m_photoBox);
    m_photo->setObjectName(QStringLiteral("coachPhoto"));
    m_photo->setPlaceholderColors(kit::grey(200), kit::grey(500));
    if (!m_coach.profileUrl.isEmpty())
        m_photo->showAddress(m_coach.profileUrl);
    // The badge is a child of the photo box, not part of a layout; applyScale places it over the
    // bottom-right corner of the photo.
    m_badge = new QLabel(m_photoBox);
    m_badge->setObjectName(QStringLiteral("statusBadge"));
    // The "active" property lets style sheets tell the two states apart.
    m_badge->setProperty("active", m_coach.isActive);
    m_column->addWidget(m_photoBox, 0, Qt::AlignHCenter);

    m_name = new QLabel(m_content);
    m_name->setObjectName(QStringLiteral("coachName"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_column->addWidget(m_name);
    m_branch = new QLabel(m_content);
    m_branch->setObjectName(QStringLiteral("coachBranch"));
    m_branch->setAlignment(Qt::AlignCenter);
    m_branch->setTextFormat(Qt::PlainText);
    m_column->addWidget(m_branch);

    m_grid = new QGridLayout();
    m_column->addLayout(m_grid);
    // The tiles are created here but only placed in m_grid by relayout, which clears and refills
    // the grid for the current column count.
    for (int i = 0; i < TileCount; ++i) {
        const TileKind& kind = kTiles[i];
        const app_icons::Glyph glyph = kind.glyph;
        auto* tile = new kit::CountTile(
            kind.color,
            [glyph](const QColor& color, int size, qreal ratio) {
                return app_icons::glyph(glyph, color, size, ratio);
            },
            kit::CountTile::Look{46, 28, 10, 4, 16, true}, m_content);
        tile->setObjectName(QString::fromLatin1(kind.name));
        tile->valueLabel()->setObjectName(QStringLiteral("countValue"));
        // The "..." remains until the first count arrives, and it also remains if the count fails.
        tile->setValue(QStringLiteral("..."));
        // The lambda captures the loop index by value, so each tile opens its own kind.
        tile->setOnTap([this, i] { openTile(static_cast<Tile>(i)); });
        m_tiles.append(tile);
    }

    auto* info = new QFrame(m_content);
    info->setObjectName(QStringLiteral("coachInfoCard"));
    info->setAttribute(Qt::WA_StyledBackground, true);
    m_infoCard = info;
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(4, 4, 4, 4);
    infoColumn->setSpacing(0);
    // The order of m_rows is relied on by retranslate: index 0 is email, 1 is phone and 2 is
    // branch; only the first two copy.
    m_rows = {new InfoRow("emailRow", "email_label_short", cards::Glyph::Mail, true, info),
              new InfoRow("phoneRow", "phone_label_short", cards::Glyph::Call, true, info),
              new InfoRow("branchRow", "current_branch_label", cards::Glyph::Branch, false, info)};
    for (int i = 0; i < m_rows.size(); ++i) {
        // A divider goes before every row except the first, so three rows get two dividers.
        if (i > 0) {
            auto* divider = new QFrame(info);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(kit::css(c.outlineVariant)));
            m_dividers.append(divider);
            infoColumn->addWidget(divider);
        }
        m_rows[i]->onCopy = [this](const QString& value) { copyValue(value); };
        infoColumn->addWidget(m_rows[i]);
    }
    m_column->addWidget(info);

    auto* contact = new QHBoxLayout();
    m_call = new kit::IconTextButton(m_content);
    m_call->setObjectName(QStringLiteral("callButton"));
    m_chat = new kit::IconTextButton(m_content);
    m_chat->setObjectName(QStringLiteral("chatButton"));
    for (kit::IconTextButton* button : {m_call, m_chat}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        contact->addWidget(button, 1);
    }
    m_column->addLayout(contact);
    connect(m_call, &QPushButton::clicked, this, [this] { launchTel(m_coach.phone); });
    connect(m_chat, &QPushButton::clicked, this, [this] {
        // No chat is opened for a coach without a phone number; the chat address prefix comes from
        // the app's option "chat.clickToChatAddress".
        if (m_coach.phone.isEmpty())
            return;
        launchChat(cloud::CloudApp::instance().option(QStringLiteral("chat.clickToChatAddress")),
                   m_coach.phone);
    });

    m_status = new kit::IconTextButton(m_content);
    m_status->setObjectName(QStringLiteral("statusButton"));
    m_status->setCursor(Qt::PointingHandCursor);
    m_status->setAutoDefault(false);
    m_column->addWidget(m_status);
    connect(m_status, &QPushButton::clicked, this, [this] { toggleStatus(); });
    m_column->addStretch(1);

    // applyScale must run before listenCounts and before the first relayout: it sets m_scale, the
    // fonts and, through retranslate, every text.
    applyScale();
    listenCounts();
}

CoachDetailsScreen::~CoachDetailsScreen() = default;

// Each tile keeps a live count open while the screen lives (no document is held); a failed count leaves
// its "...".
void CoachDetailsScreen::listenCounts() {
    // Each tile gets its own query on its collection, filtered by coachId, and the registration is
    // kept in m_counts for as long as the screen exists.
    for (int i = 0; i < TileCount; ++i) {
        QPointer<kit::CountTile> tile(m_tiles[i]);
        const char* collection = kTiles[i].collection;
        m_counts.push_back(
            cloud::Store::instance()
                .collection(collection)
                .where("coachId", cloud::Op::Equal, cloud::EncodableValue(m_coachId.toStdString()))
                .listenCount(
                    m_tiles[i],
                    [tile](std::int64_t count) {
                        // The QPointer becomes null if the tile is destroyed, so a count that
                        // arrives after that is dropped.
                        if (tile)
                            tile->setCount(count);
                    },
                    [collection](const cloud::CloudError& error) {
                        // The error callback captures only the collection name, so the log line
                        // does not depend on the screen still existing.
                        qDebug().noquote()
                            << QStringLiteral("Count of %1 failed: %2")
                                   .arg(QLatin1String(collection), QString::fromUtf8(error.what()));
                    }));
    }
}

QString CoachDetailsScreen::countText(Tile tile) const {
    // QList::value returns nullptr for an index out of range, so an invalid tile yields an empty
    // string rather than an out-of-range access.
    return m_tiles.value(tile) != nullptr ? m_tiles[tile]->valueText() : QString();
}

QString CoachDetailsScreen::tileTitle(Tile tile) const {
    // Example: for the players tile and a coach named Sam, this is the translation of
    // "players_of_coach", then a space, then "Sam".
    return toolkit::tr(QString::fromLatin1(kTiles[tile].titleKey)) + QLatin1Char(' ') + m_coach.name;
}

void CoachDetailsScreen::openTile(Tile tile) {
    const TileKind& kind = kTiles[tile];
    // The list screen is filtered by coachId on the tile's collection, with the tile's glyph drawn
    // black at 48 pixels with a ratio of 2 as its icon.
    auto* list = new GenericContentListScreen(
        tileTitle(tile), QString::fromLatin1(kind.collection), QStringLiteral("coachId"),
        cloud::EncodableValue(m_coachId.toStdString()),
        QIcon(app_icons::glyph(kind.glyph, kit::black(), 48, 2)), kind.color);
    // The list is created without a parent, so when there is no navigator to take it, it is
    // deleted here.
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(list);
    else
        delete list;
}

void CoachDetailsScreen::copyValue(const QString& value) {
    // Empty values, the raw value of a missing email or phone, are not copied and show no message.
    if (value.isEmpty())
        return;
    QApplication::clipboard()->setText(value);
    toolkit::MessageBar::show(this, toolkit::MessageKind::Success, toolkit::tr(QStringLiteral("copied_done")),
                              1000);
}

QCoro::Task<> CoachDetailsScreen::toggleStatus() {
    // m_saving, together with the disabled button, keeps a second tap from starting another write
    // while one is waiting.
    if (m_saving)
        co_return;
    QPointer<CoachDetailsScreen> self(this);
    // The direction is fixed before the await from the shown state; it picks the message and
    // matches the field that coachToggledFields writes.
    const bool activating = !m_coach.isActive;
    m_saving = true;
    m_status->setEnabled(false);
    QString failure;
    bool failed = false;
    try {
        co_await cloud::Store::instance()
            .collection(models::collections::kUsers)
            .doc(m_coachId.toStdString())
            .update(coachToggledFields(m_coach.isActive));
    } catch (const std::exception& error) {
        failed = true;
        failure = refusalText(error);
    }
    // The screen may have been destroyed while the update was pending; after that point no member
    // may be touched, so the coroutine stops.
    if (!self)
        co_return;
    m_saving = false;
    m_status->setEnabled(true);
    // On failure the screen stays open and the button is usable again, with the error text from
    // refusalText placed in the message.
    if (failed) {
        toolkit::MessageBar::show(
            this, toolkit::MessageKind::Error,
            toolkit::tr(QStringLiteral("err_generic_error"), {{QStringLiteral("error"), failure}}));
        co_return;
    }
    toolkit::MessageBar::show(
        this, activating ? toolkit::MessageKind::Success : toolkit::MessageKind::Error,
        toolkit::tr(activating ? QStringLiteral("account_activated") : QStringLiteral("account_frozen")));
    auto* navigator = toolkit::Navigator::of(this);
    // The screen pops only if it is still on top, so a screen the user pushed on top of it in the
    // meantime is not closed.
    if (navigator != nullptr && navigator->currentScreen() == this)
        navigator->pop();
}

void CoachDetailsScreen::retranslate() {
    // The defaults of missing keys are texts of the current language.
    m_coach = coachDetailsFrom(m_data);
    m_rows[0]->setValue(m_coach.email);
    m_rows[1]->setValue(m_coach.phone);
    m_rows[2]->setValue(m_coach.branch);
    m_bar->setTitle(m_coach.name);
    m_name->setText(m_coach.name);
    m_branch->setText(toolkit::tr(QStringLiteral("branch_label")) + QStringLiteral(": ") + m_coach.branch);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setLabel(toolkit::tr(QString::fromLatin1(kTiles[i].labelKey)));
    for (InfoRow* row : m_rows)
        row->retranslate();
    kit::setShownText(m_call, toolkit::tr(QStringLiteral("call")));
    kit::setShownText(m_chat, toolkit::tr(QStringLiteral("whatsapp")));
    // The button names the action it will take: freeze for an active coach and activate for a
    // frozen one.
    kit::setShownText(m_status, toolkit::tr(m_coach.isActive ? QStringLiteral("freeze_account_btn")
                                                             : QStringLiteral("activate_account_btn")));
}

void CoachDetailsScreen::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    // m_scale starts at 0.0, so the first call always continues; later calls redo the styling only
    // when the scale changes, since every resize calls this.
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    const auto& c = Theme::colors();
    m_bar->applyScale(scale);

    const int photo = px(110, scale);
    m_photo->setDiameter(photo);
    const int badge = px(32, scale);
    m_photoBox->setFixedSize(photo, photo);
    // Example: at a photo of 110 and a badge of 32, the badge sits at (78, 78) and covers the
    // bottom-right 32 by 32 pixels.
    m_badge->setGeometry(photo - badge, photo - badge, badge, badge);
    const QColor status = cards::statusColor(m_coach.isActive);
    // The disc is drawn at twice its size with a device pixel ratio of 2, so it stays sharp on
    // high-density screens while still covering badge by badge logical pixels.
    QPixmap disc(QSize(badge, badge) * 2);
    disc.setDevicePixelRatio(2);
    disc.fill(Qt::transparent);
    {
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::white(), 2.5 * scale));
        p.setBrush(status);
        // The 1.5-pixel inset keeps the white outline inside the pixmap.
        p.drawEllipse(QRectF(1.5, 1.5, badge - 3, badge - 3));
        // Example: a 32-pixel badge gives a glyph of 32 × 55 / 100 = 17 pixels, offset by (32 −
        // 17) / 2 = 7 to centre it.
        const int size = badge * 55 / 100;
        p.drawPixmap(
            (badge - size) / 2, (badge - size) / 2,
            cards::glyph(m_coach.isActive ? cards::Glyph::Check : cards::Glyph::Block, kit::white(), size));
    }
    m_badge->setPixmap(disc);

    QFont name = Theme::headline(scale);
    name.setPixelSize(px(24, scale));
    name.setWeight(QFont::Bold);
    m_name->setFont(name);
    kit::setTextColor(m_name, c.onSurface);
    m_branch->setFont(Theme::bodyLarge(scale));
    kit::setTextColor(m_branch, c.onSurfaceVariant);

    for (kit::CountTile* tile : m_tiles)
        tile->applyScale(scale);
    for (InfoRow* row : m_rows)
        row->applyScale(scale);
    m_infoCard->setStyleSheet(
        kit::cardStyle(m_infoCard->objectName(), kit::CardLook{kit::white(), QColor(), 16, 1}, scale));

    const int icon = px(20, scale);
    const auto filled = [&](kit::IconTextButton* button, const QColor& color, cards::Glyph glyph) {
        button->setFont(Theme::labelLarge(scale));
        button->setMinimumHeight(px(46, scale));
        button->setIcon(QIcon(cards::glyph(glyph, kit::white(), icon)));
        button->setIconSize(QSize(icon, icon));
        button->setStyleSheet(kit::filledButtonStyle(color, scale));
    };
    filled(m_call, kit::green(800), cards::Glyph::Call);
    filled(m_chat, kit::blue(700), cards::Glyph::Chat);
    // The status button says what it does: freeze in red, activate in green.
    const QColor outline = cards::statusColor(!m_coach.isActive);
    m_status->setTextColor(outline);
    m_status->setFont(Theme::labelLarge(scale));
    m_status->setMinimumHeight(px(48, scale));
    m_status->setIcon(
        QIcon(cards::glyph(m_coach.isActive ? cards::Glyph::Block : cards::Glyph::Check, outline, icon)));
    m_status->setIconSize(QSize(icon, icon));
    m_status->setStyleSheet(kit::outlinedButtonStyle(outline, scale));
    // Texts are set last, after fonts and icons, because setShownText and the tile labels depend
    // on the fonts applied above.
    retranslate();
}

void CoachDetailsScreen::relayout() {
    const ScaleContext context = ScaleContext::of(this);
    // A width of zero or less from ScaleContext falls back to the widget's own width.
    const double width = context.width > 0 ? context.width : static_cast<double>(this->width());
    const int margin = px(width > 900 ? 24 : 16, m_scale);
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(px(12, m_scale));
    // The scroll area spans the screen; its viewport may not have followed a resize yet.
    const int available = this->width() - m_scroll->verticalScrollBar()->sizeHint().width();
    const int contentWidth = width > 900 ? std::min(800, available) : available;
    m_content->setFixedWidth(std::max(0, contentWidth));

    const int columns = coachStatsColumns(width);
    const int spacing = px(12, m_scale);
    m_grid->setSpacing(spacing);
    // The cards stay; only the layout's items for them go, each deleted, before they are placed again.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    const int inner = contentWidth - 2 * margin;
    // Example, taking px(n) as n at scale 1, with a width of 1000 and an available width of at
    // least 800: margin 24, contentWidth 800, 3 columns, inner 752, cellWidth (752 − 24) / 3 =
    // 242, cellHeight max(130, 181) = 181, and then capped below at 170.
    const int cellWidth = std::max(80, (inner - (columns - 1) * spacing) / columns);
    const int cellHeight = std::max(px(130, m_scale), cellWidth * 3 / 4);
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setFixedSize(cellWidth, std::min(cellHeight, px(170, m_scale)));
        // Tiles fill rows from left to right; with 3 columns the four tiles sit at (0,0), (0,1),
        // (0,2) and (1,0).
        m_grid->addWidget(m_tiles[i], i / columns, i % columns);
    }
}

void CoachDetailsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // applyScale runs first because relayout reads m_scale.
    applyScale();
    relayout();
}

void CoachDetailsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        // A language or direction change keeps the scale, so only the texts and the layout are
        // redone; QWidget's own handler still runs afterwards.
        retranslate();
        relayout();
    }
    QWidget::changeEvent(event);
}

}  // namespace torvel

#include "moc_coach_details_screen.cpp"
