/*
 * Builds a sheet that lists the signed-in coach's players from a live `players` query filtered on
 * coachId, and lets the coach pick one of them as a copy target. The constructor lays out a
 * handle, title, description, search field and a three-page stack (spinner, list, empty text),
 * then starts the listener. Each snapshot replaces m_players, marks the data as arrived and calls
 * rebuild; every edit of the search field calls rebuild too. rebuild filters out the excluded
 * player and any rows that do not match, then picks a stack page. choose closes the sheet and
 * defers the caller's callback to the event loop.
 */
#include "app/screens/nutrition/copy_target_sheet.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/screens/nutrition/editor_parts.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/utils/app_icons.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/shared_callbacks.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel::nutrition {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

namespace {

// Reads a string field. A missing field or one of another type gives an empty string. When
// `present` is given it tells these cases apart, so a stored empty name still counts as set.
QString textOf(const cloud::DocumentSnapshot& document, const char* key, bool* present = nullptr) {
    if (const auto* text = document.get(key).getIf<std::string>()) {
        if (present)
            *present = true;
        return QString::fromStdString(*text);
    }
    if (present)
        *present = false;
    return {};
}

}  // namespace

CopyTargetSheet::CopyTargetSheet(QWidget* parent, QString excludedPlayerId, QString descriptionKey,
                                 QColor accent, double scale, std::function<void(QString, QString)> chosen)
    : OverlayDialog(parent, scale),
      m_excluded(std::move(excludedPlayerId)),
      m_accent(accent),
      m_scale(scale),
      m_chosen(std::move(chosen)) {
    setObjectName(QStringLiteral("copyTargetSheet"));
    auto* handle = new QFrame(card());
    handle->setFixedSize(kit::px(40, scale), kit::px(4, scale));
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                              .arg(kit::css(kit::grey(300)))
                              .arg(kit::px(2, scale)));
    cardLayout()->addWidget(handle, 0, Qt::AlignHCenter);
    auto* title = new QLabel(toolkit::tr(QStringLiteral("title_select_target_player")), card());
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setFont(Theme::titleLarge(scale));
    cardLayout()->addWidget(title);
    auto* description = new QLabel(toolkit::tr(descriptionKey), card());
    description->setWordWrap(true);
    description->setFont(Theme::bodyMedium(scale));
    kit::setTextColor(description, kit::grey(600));
    cardLayout()->addWidget(description);
    m_searchField = new QLineEdit(card());
    m_searchField->setObjectName(QStringLiteral("playerSearchField"));
    m_searchField->setPlaceholderText(toolkit::tr(QStringLiteral("hint_search_name_phone")));
    m_searchField->addAction(kit::lineGlyphIcon(kit::LineGlyph::Search, kit::grey(600), kit::px(20, scale)),
                             QLineEdit::LeadingPosition);
    m_searchField->setFont(Theme::bodyLarge(scale));
    m_searchField->setMinimumHeight(kit::px(44, scale));
    m_searchField->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: none; border-radius: %2px;"
                       " padding: 0 %3px; }")
            .arg(kit::css(kit::grey(200)))
            .arg(kit::radiusMedium(scale))
            .arg(kit::space(3, scale)));
    cardLayout()->addWidget(m_searchField);
    // The search is lowered once here, so every rebuild compares with the same lowered text.
    // Typing before the first snapshot only keeps the spinner, because rebuild returns early until
    // data has arrived.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text.toLower();
        rebuild();
    });

    // Page order matters. Index 0 must be the spinner, because rebuild selects it by index before
    // any data arrives; the list and the empty label are selected by widget.
    m_stack = new QStackedWidget(card());
    auto* loading = new QWidget(m_stack);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(buildBusySpinner(loading, scale), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    m_list = new QListWidget(m_stack);
    m_list->setObjectName(QStringLiteral("targetPlayerList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(kit::space(1, scale));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Each row's player id is stored in its item's UserRole data. The row widget lets mouse events
    // through (see rebuild), so clicks reach the list and this handler.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString()); });
    m_stack->addWidget(m_list);
    m_empty = new QLabel(m_stack);
    m_empty->setObjectName(QStringLiteral("noTargetText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFont(Theme::bodyLarge(scale));
    kit::setTextColor(m_empty, kit::grey(600));
    m_stack->addWidget(m_empty);
    m_stack->setMinimumHeight(kit::px(260, scale));
    cardLayout()->addWidget(m_stack, 1);
    card()->setMinimumWidth(kit::px(480, scale));

    auto* close = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_back"))), this);
    close->setObjectName(QStringLiteral("closeSheetButton"));
    close->setStyleSheet(kit::textButtonStyle(kit::grey(700), scale));
    close->setFont(Theme::labelLarge(scale));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    setButtons({close});

    // Only players whose coachId equals the signed-in id are queried. The registration is kept in
    // m_listener for the life of the sheet.
    const QString coach = signedInId();
    const cloud::EncodableValue coachValue(coach.toStdString());
    const cloud::Query query =
        cloud::Store::instance().collection("players").where("coachId", cloud::Op::Equal, coachValue);
    m_listener = query.listen(this, [this](const cloud::QuerySnapshot& snapshot) {
        // m_players is cleared and refilled from every document of each snapshot, so removed
        // players drop out rather than lingering.
        m_players.clear();
        for (const auto& document : snapshot.documents) {
            Player player;
            player.id = QString::fromStdString(document.id);
            player.name = textOf(document, "name", &player.named);
            player.phone = textOf(document, "phone");
            player.goal = textOf(document, "goal");
            player.photo = textOf(document, "profileUrl");
            m_players.append(player);
        }
        // The spinner is left only after the first snapshot. An empty snapshot still counts as
        // arrived, and it leads to the empty text.
        m_arrived = true;
        rebuild();
    });
}

// Reads the ids back from the list items, so the result follows the current search and never holds
// the excluded player. It is empty while the spinner shows.
QStringList CopyTargetSheet::shownPlayerIds() const {
    QStringList ids;
    for (int i = 0; i < m_list->count(); ++i)
        ids.append(m_list->item(i)->data(Qt::UserRole).toString());
    return ids;
}

// Gives an empty string unless the empty page is the one shown, so text left by an earlier rebuild
// is not reported once rows are back.
QString CopyTargetSheet::emptyText() const {
    return m_stack->currentWidget() == m_empty ? m_empty->text() : QString();
}

// Looks in m_players rather than in the list. An unknown id, or the excluded player's id, does
// nothing and leaves the sheet open. With duplicate ids the first match wins.
void CopyTargetSheet::choose(const QString& playerId) {
    for (const Player& player : m_players) {
        if (player.id != playerId || player.id == m_excluded)
            continue;
        const QString name = player.named ? player.name : toolkit::tr(QStringLiteral("default_player_name"));
        // The callback is copied before accept(), so the deferred lambda captures only copies and
        // no pointer to the sheet.
        auto chosen = m_chosen;
        accept();
        // The editor opens once the sheet has closed.
        QTimer::singleShot(0, qApp, [chosen, playerId, name] { chosen(playerId, name); });
        return;
    }
}

// Rebuilds from scratch on each call. It clears the list, then adds one item for each player who
// is not excluded and whose name or phone passes playerMatches against the lowered search.
void CopyTargetSheet::rebuild() {
    if (!m_arrived) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_list->clear();
    const double scale = m_scale;
    for (const Player& player : m_players) {
        if (player.id == m_excluded || !playerMatches(player.name, player.phone, m_search))
            continue;
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, player.id);
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("targetRow"));
        row->setStyleSheet(kit::cardStyle(QStringLiteral("targetRow"),
                                          kit::CardLook{kit::grey(100), kit::grey(200), 12, 1}, scale));
        // The row frame lets mouse events through, so the list item underneath gets the click that
        // itemClicked reports.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(kit::space(3, scale), kit::space(2, scale), kit::space(3, scale),
                                 kit::space(2, scale));
        auto* avatar = new QLabel(row);
        const int size = kit::px(44, scale);
        avatar->setFixedSize(size, size);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setPixmap(app_icons::glyph(app_icons::Glyph::Person, m_accent, kit::px(24, scale),
                                           qMax<qreal>(2.0, avatar->devicePixelRatioF())));
        avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                                  .arg(kit::css(kit::withAlpha(m_accent, 0.12)), kit::css(m_accent))
                                  .arg(size / 2));
        // The person glyph stays as a placeholder until a photo loads. The QPointer skips the
        // update if a later rebuild has already destroyed the label, and a null picture keeps the
        // glyph.
        if (!player.photo.isEmpty()) {
            QPointer<QLabel> target(avatar);
            loadImage(avatar, player.photo, [target, size](const QPixmap& picture) {
                // KeepAspectRatioByExpanding fills the square without bars. For example, a 100×50
                // picture at size 44 becomes 88×44 and overflows in width.
                if (target && !picture.isNull())
                    target->setPixmap(
                        picture.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            });
        }
        line->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        // Names, goals and phones are other users' words: shown as typed, never as markup.
        auto* name = new QLabel(
            player.named ? shownStoredText(player.name) : toolkit::tr(QStringLiteral("default_player_name")),
            row);
        name->setObjectName(QStringLiteral("targetName"));
        name->setTextFormat(Qt::PlainText);
        name->setFont(Theme::titleMedium(scale));
        name->setAlignment(readingStart(this));
        // An empty phone is replaced by a translated placeholder. That placeholder is the app's
        // own text, so it is not passed through isolatedStoredText below.
        const QString phone =
            player.phone.isEmpty() ? toolkit::tr(QStringLiteral("label_player_without_phone")) : player.phone;
        auto* detail = new QLabel(isolatedStoredText(player.goal) + QStringLiteral(" | ") +
                                      (player.phone.isEmpty() ? phone : isolatedStoredText(phone)),
                                  row);
        detail->setObjectName(QStringLiteral("targetDetail"));
        detail->setTextFormat(Qt::PlainText);
        detail->setFont(Theme::bodyMedium(scale));
        detail->setAlignment(readingStart(this));
        kit::setTextColor(detail, kit::grey(700));
        texts->addWidget(name);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        auto* copy = new QLabel(row);
        copy->setPixmap(copyGlyph(kit::orange(800), kit::px(22, scale), devicePixelRatioF()));
        line->addWidget(copy);
        // The height is the avatar plus top and bottom margins plus one spacing unit. For example,
        // a 44 avatar with margins of 8 and spacing of 4 gives 64. A width of 0 leaves the width
        // to the list.
        item->setSizeHint(QSize(0, size + 2 * kit::space(2, scale) + kit::space(1, scale)));
        m_list->setItemWidget(item, row);
    }
    // The empty text depends on the search. With no search it means the coach has no other
    // players; with a search it means nothing matched.
    if (m_list->count() == 0) {
        m_empty->setText(toolkit::tr(m_search.isEmpty() ? QStringLiteral("msg_no_other_players_copy")
                                                        : QStringLiteral("msg_no_players_matching")));
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
}

}  // namespace torvel::nutrition

#include "moc_copy_target_sheet.cpp"
