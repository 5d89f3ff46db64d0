/*
 * Lists one player's training programs, ordered by start date, in pages of kPageSize, as cards
 * that open the program's schedule; unless read-only, each card can also copy its program to
 * another of the coach's players through a sheet. fetchPrograms reads the page after
 * m_lastDocument and appends it to m_programs. A LazyFill builds cards through buildNextCard only
 * as the view nears them; each card goes into a one- or two-column grid, and placeTail moves the
 * busy ring below it. maybeFetchMore runs on scrolls, range changes, resizes and after each page.
 * It asks for more only once every loaded card is built. refresh bumps m_generation so that a page
 * still in flight is dropped.
 */
#include "app/screens/training/program_history_screen.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/models/program_model.h"
#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/program_details_screen.h"
#include "app/screens/training/program_rules.h"
#include "app/screens/training/training_widgets.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/date_text.h"
#include "app/utils/dialog_answer.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/lazy_fill.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/opener_bar.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/shown_text.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;

namespace {

// Strings are returned as they are and integers in decimal (42 gives "42"); a missing key or any
// other type gives the fallback.
QString historyText(const cloud::EncodableMap& map, const char* key, const QString& fallback = {}) {
    const auto found = map.find(cloud::EncodableValue(key));
    if (found == map.end())
        return fallback;
    if (const auto* text = found->second.getIf<std::string>())
        return QString::fromStdString(*text);
    if (const auto* number = found->second.getIf<std::int64_t>())
        return QString::number(*number);
    return fallback;
}

// A card that opens the schedule when tapped anywhere but on its buttons.
class HistoryTapCard : public QFrame {
  public:
    // With no callback set, a tap does nothing.
    std::function<void()> onTap;
    using QFrame::QFrame;

  protected:
    // The release must fall inside the card, so a press dragged off the card does not open the
    // schedule.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
        QFrame::mouseReleaseEvent(event);
    }
};

// Holds the picture URL next to the player id, which sits in Qt::UserRole.
constexpr int kProfileUrlRole = Qt::UserRole + 1;

// The copy sheet: the coach's other players, live, with a search by name or phone.
class CopySheet : public toolkit::OverlayDialog {
  public:
    // The excluded player is the one whose history is shown; they never appear as a copy target.
    CopySheet(QWidget* parent, QString excludedPlayer, double scale)
        : OverlayDialog(parent, scale), m_excluded(std::move(excludedPlayer)) {
        setObjectName(QStringLiteral("copyProgramSheet"));
        // The sheet takes at least 85% of the window's height.
        card()->setMinimumHeight(static_cast<int>(parent->window()->height() * 0.85));
        auto* title = new QLabel(toolkit::tr(QStringLiteral("title_select_target_player")), this);
        QFont font = title->font();
        font.setBold(true);
        font.setPixelSize(kit::px(18, scale));
        title->setFont(font);
        cardLayout()->addWidget(title);
        auto* description = new QLabel(toolkit::tr(QStringLiteral("desc_copy_workout_to_player")), this);
        description->setWordWrap(true);
        kit::setTextColor(description, kit::grey(700));
        cardLayout()->addWidget(description);
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("copySearchField"));
        m_search->setPlaceholderText(toolkit::tr(QStringLiteral("hint_search_name_phone")));
        m_search->addAction(app_icons::icon(app_icons::Glyph::Search, kit::grey(700), kit::px(20, scale)),
                            QLineEdit::LeadingPosition);
        // Each keystroke refilters the players already received; no new query is made.
        connect(m_search, &QLineEdit::textChanged, this, [this] { show(); });
        cardLayout()->addWidget(m_search);
        m_pages = new QStackedWidget(this);
        m_pages->addWidget(buildBusySpinner(m_pages, scale));
        m_empty = new QLabel(m_pages);
        m_empty->setObjectName(QStringLiteral("copyEmptyText"));
        m_empty->setAlignment(Qt::AlignCenter);
        kit::setTextColor(m_empty, kit::grey());
        m_pages->addWidget(m_empty);
        m_list = new QListWidget(m_pages);
        m_list->setObjectName(QStringLiteral("copyPlayerList"));
        m_list->setIconSize(QSize(kit::px(40, scale), kit::px(40, scale)));
        m_images = new ImageCache(this);
        // A picture that arrives redraws the rows.
        connect(m_images, &ImageCache::arrived, this, [this] { show(); });
        // The id is stored before accept, so chosen() has it once the dialog answers.
        connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            m_chosen = item->data(Qt::UserRole).toString();
            accept();
        });
        m_pages->addWidget(m_list);
        m_pages->setMinimumHeight(kit::px(240, scale));
        cardLayout()->addWidget(m_pages, 1);
        const auto user = cloud::Auth::instance().currentUser();
        const auto query = cloud::Store::instance().collection("players").where(
            "coachId", cloud::Op::Equal, cloud::EncodableValue((user ? user->uid : QString()).toStdString()));
        // A failing query keeps the ring in place of the list.
        m_listener = query.listen(this, [this](const cloud::QuerySnapshot& snapshot) {
            // Each snapshot replaces the whole player list, then redraws with the current search.
            m_players = snapshot.documents;
            m_arrived = true;
            show();
        });
    }
    QString chosen() const { return m_chosen; }

  private:
    // The player's picture in a circle, or the person icon while there is none (or it has not come yet).
    QIcon pictureOf(const QString& url) {
        // The icon is square, its side taken from the list's icon size.
        const int size = m_list->iconSize().width();
        if (!url.isEmpty()) {
            const QPixmap picture = m_images->picture(url);
            if (!picture.isNull()) {
                QPixmap round(size, size);
                round.fill(Qt::transparent);
                QPainter painter(&round);
                painter.setRenderHint(QPainter::Antialiasing);
                QPainterPath circle;
                circle.addEllipse(0, 0, size, size);
                painter.setClipPath(circle);
                // KeepAspectRatioByExpanding fills the square, and the circular clip trims
                // whatever overflows it.
                painter.drawPixmap(round.rect(), picture.scaled(size, size, Qt::KeepAspectRatioByExpanding,
                                                                Qt::SmoothTransformation));
                return QIcon(round);
            }
        }
        return app_icons::icon(app_icons::Glyph::Person, kit::grey(600), size);
    }

    void show() {
        // Until the first snapshot arrives, the spinner, the stack's first page, stays current.
        if (!m_arrived)
            return;
        // The match is case-insensitive and anywhere in the name or phone: "AN" matches "Jordan".
        const QString search = m_search->text().toLower();
        m_list->clear();
        for (const auto& player : m_players) {
            const QString id = QString::fromStdString(player.id);
            if (id == m_excluded)
                continue;
            const QString name = historyText(player.data, "name");
            const QString phone = historyText(player.data, "phone");
            if (!search.isEmpty() && !name.toLower().contains(search) && !phone.toLower().contains(search))
                continue;
            // Whether the key exists, not its readable value, picks between the phone and the
            // no-phone label; the same holds for the default name.
            const bool hasPhone = player.data.count(cloud::EncodableValue("phone")) > 0;
            const QString shownName = player.data.count(cloud::EncodableValue("name"))
                                          ? name
                                          : toolkit::tr(QStringLiteral("default_player_name"));
            const QString line =
                isolated(historyText(player.data, "goal")) + QStringLiteral(" | ") +
                (hasPhone ? isolated(phone) : toolkit::tr(QStringLiteral("label_player_without_phone")));
            // Each row has two lines: the name, then the goal and the phone, joined by " | ".
            auto* item = new QListWidgetItem(isolated(shownName) + QLatin1Char('\n') + line, m_list);
            item->setData(Qt::UserRole, id);
            item->setData(kProfileUrlRole, historyText(player.data, "profileUrl"));
            item->setIcon(pictureOf(historyText(player.data, "profileUrl")));
        }
        // The empty text differs: no other players at all, or none matching the search.
        if (m_list->count() == 0) {
            m_empty->setText(toolkit::tr(search.isEmpty() ? QStringLiteral("msg_no_other_players_copy")
                                                          : QStringLiteral("msg_no_players_matching")));
            m_pages->setCurrentWidget(m_empty);
        } else {
            m_pages->setCurrentWidget(m_list);
        }
    }

    QString m_excluded;
    QString m_chosen;
    bool m_arrived = false;
    std::vector<cloud::DocumentSnapshot> m_players;
    cloud::ListenerRegistration m_listener;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_empty = nullptr;
    QListWidget* m_list = nullptr;
    ImageCache* m_images = nullptr;
};

}  // namespace

ProgramHistoryScreen::ProgramHistoryScreen(QString playerId, bool readOnly, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)), m_readOnly(readOnly) {
    setObjectName(QStringLiteral("programHistoryScreen"));
    const auto context = ScaleContext::of(this);
    m_scale = context.scale;
    // A tablet-wide context lays the cards out in two columns.
    m_twoColumns = context.isTablet;
    kit::setPageBackground(this, kit::grey(100));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(QString(), openerBarColor(kit::blue(700)), true, this);
    m_bar->applyScale(m_scale);
    auto* reload = m_bar->addActionButton(QStringLiteral("refreshHistoryButton"));
    reload->setText(QStringLiteral("⟳"));
    connect(reload, &QToolButton::clicked, this, [this] { refresh(); });
    layout->addWidget(m_bar);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    // Until the first page is read, showState decides which page the stack shows.
    m_state = new kit::StatePage(kit::StatePage::Kind::Empty, m_pages);
    m_state->setObjectName(QStringLiteral("historyState"));
    m_pages->addWidget(m_state);
    m_scroll = new QScrollArea(m_pages);
    m_scroll->setObjectName(QStringLiteral("historyList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_cards = new QWidget;
    m_grid = new QGridLayout(m_cards);
    const int pad = kit::space(4, m_scale);
    m_grid->setContentsMargins(pad, pad, pad, pad);
    m_grid->setSpacing(kit::space(3, m_scale));
    m_scroll->setWidget(m_cards);
    m_pages->addWidget(m_scroll);
    // Cards are built only near the view; the filler runs before the next page is considered.
    m_fill = new kit::LazyFill(
        m_scroll, [this](int index) { return buildNextCard(index); }, this);
    m_fill->setScale(m_scale);
    // A scroll near the end asks for the next page (and retries a failed one); so does a list too short to
    // scroll, whenever its extent changes.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeFetchMore(true); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { maybeFetchMore(false); });
    // retranslate sets the title and an empty grid. fetchPrograms then starts the first page; its
    // task is not awaited here.
    retranslate();
    fetchPrograms();
}

QStringList ProgramHistoryScreen::programIds() const {
    QStringList ids;
    // Ids follow load order and include documents that were unreadable and got no card.
    for (const auto& program : m_programs)
        ids << QString::fromStdString(program.id);
    return ids;
}

void ProgramHistoryScreen::maybeFetchMore(bool byScroll) {
    if (!m_fill->allBuilt())
        return;  // the loaded cards still reach past the view
    // The first page comes from the constructor or refresh, never from here. A failed page is
    // retried only on a scroll, so range changes cannot loop on an error.
    if (m_isLoading || !m_hasMore || m_programs.isEmpty() || (m_failed && !byScroll))
        return;
    // A hidden screen, or one showing its state page, does not read further.
    if (m_pages->currentWidget() != m_scroll || !isVisible())
        return;
    if (kit::nearContentEnd(m_scroll, kNextPageMargin))
        fetchPrograms();
}

QCoro::Task<> ProgramHistoryScreen::fetchPrograms() {
    // This guard keeps reads from overlapping and stops reading past the last page.
    if (m_isLoading || !m_hasMore)
        co_return;
    // The QPointer reveals a screen destroyed while the read was awaited.
    QPointer<ProgramHistoryScreen> self(this);
    const int generation = m_generation;
    m_isLoading = true;
    showState();
    auto query = cloud::Store::instance()
                     .collection("programs")
                     .where("playerId", cloud::Op::Equal, cloud::EncodableValue(m_playerId.toStdString()))
                     .orderBy("startDate", true)
                     .limit(kPageSize);
    // This is cursor paging: each page starts after the last document of the one before.
    if (m_lastDocument)
        query = query.startAfterDocument(*m_lastDocument);
    bool failed = false;
    cloud::QuerySnapshot page;
    try {
        page = co_await query.get();
    } catch (const std::exception& error) {
        qDebug() << "Error fetching programs: " << error.what();
        failed = true;
    }
    // A refresh meanwhile started over: this page belongs to the list it replaced.
    if (!self || generation != m_generation)
        co_return;
    // A failure leaves m_hasMore and m_lastDocument unchanged, so a retry reads the same page
    // again.
    m_isLoading = false;
    m_failed = failed;
    if (failed) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("err_programs_page")));
    } else if (page.empty()) {
        // An empty page ends the list.
        m_hasMore = false;
    } else {
        m_lastDocument = page.documents.back();
        for (const auto& document : page.documents)
            m_programs << document;
        // A short page also ends the list: with 20 per page, a page of 7 clears m_hasMore and
        // placeTail drops the ring. A full page keeps it set, which may cost one more, empty read.
        if (page.size() < static_cast<std::size_t>(kPageSize))
            m_hasMore = false;
    }
    // This runs after a failure too, so the ring and the row stretches follow the current
    // m_hasMore.
    appendCards();
    showState();
    // A page that leaves the list too short to scroll is followed by the next one.
    QTimer::singleShot(0, this, [this] { maybeFetchMore(false); });
}

QCoro::Task<> ProgramHistoryScreen::refresh() {
    // The new generation marks any page still being read as stale.
    ++m_generation;
    m_programs.clear();
    m_lastDocument.reset();
    m_hasMore = true;
    // Clearing m_isLoading lets the fetch below start even while an older read is in flight; that
    // read's answer fails the generation check.
    m_isLoading = false;
    m_failed = false;
    // With m_programs empty, this only clears the grid and puts back the ring.
    rebuildCards();
    co_await fetchPrograms();
}

QWidget* ProgramHistoryScreen::buildProgramCard(const cloud::DocumentSnapshot& document) {
    const QString id = QString::fromStdString(document.id);
    models::ProgramModel program;
    std::optional<qint64> duration;
    try {
        // fromMap may throw; the catch then returns null and the card takes no grid slot.
        program = models::ProgramModel::fromMap(document.data, id);
        // The duration is passed only when stored; otherwise programSpan gets no duration.
        if (document.data.count(cloud::EncodableValue("duration")))
            duration = program.duration;
    } catch (const std::exception&) {
        return nullptr;  // an unreadable program takes no room
    }
    const ProgramSpan span = programSpan(program.startDate, duration, toolkit::Clock::now());
    // A running program is drawn green and any other red, on the border, the badge and the status.
    const QColor status = span.running ? kit::green(700) : kit::red(700);
    const QString title = models::shownProgramTitle(program.title);
    auto* card = new HistoryTapCard(m_cards);
    card->setObjectName(QStringLiteral("programCard_") + id);
    card->setCursor(Qt::PointingHandCursor);
    // The objectName selector confines the border and background to the card itself, not its child
    // frames.
    card->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
            .arg(card->objectName(), kit::css(kit::white()), kit::css(status, 0.5))
            .arg(kit::radiusMedium(m_scale)));
    // The id and title are captured by value, so the tap does not depend on the document after
    // building.
    card->onTap = [this, id, title] {
        toolkit::Navigator::of(this)->push(new ProgramDetailsScreen(id, title));
    };
    auto* column = new QVBoxLayout(card);
    const int pad = kit::space(3, m_scale);
    column->setContentsMargins(pad, pad, pad, pad);
    auto* top = new QHBoxLayout;
    auto* badge = new QLabel(card);
    badge->setObjectName(QStringLiteral("programBadge"));
    badge->setPixmap(app_icons::glyph(app_icons::Glyph::Fitness, kit::readableOn(kit::white(), status, 3.0),
                                      kit::px(20, m_scale), 2.0));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; padding: %3px; border: none;")
                             .arg(kit::css(status, 0.12))
                             .arg(kit::radiusSmall(m_scale))
                             .arg(kit::space(1, m_scale)));
    top->addWidget(badge);
    auto* name = new QLabel(card);
    name->setObjectName(QStringLiteral("programTitle"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(kit::px(16, m_scale));
    name->setFont(bold);
    name->setStyleSheet(QStringLiteral("border: none;"));
    // Titles wider than 220 scaled pixels are cut with an ellipsis.
    name->setText(name->fontMetrics().elidedText(title, Qt::ElideRight, kit::px(220, m_scale)));
    alignReadingStart(name);
    top->addWidget(name, 1);
    auto* state = new QLabel(
        toolkit::tr(span.running ? QStringLiteral("status_active") : QStringLiteral("status_expired")), card);
    state->setObjectName(QStringLiteral("programStatus"));
    kit::makeBadge(state, status, m_scale);
    top->addWidget(state);
    column->addLayout(top);
    auto* dates = new QLabel(
        periodBetween(dateText(span.start.date()), dateText(span.end.date()), layoutDirection()), card);
    dates->setObjectName(QStringLiteral("programDates"));
    kit::makeChip(dates, kit::blue(800), m_scale);
    column->addWidget(dates, 0, Qt::AlignLeading);
    auto* divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(kit::css(kit::grey(200))));
    column->addWidget(divider);
    auto* bottom = new QHBoxLayout;
    // A read-only history has no copy button.
    if (!m_readOnly) {
        auto* copy =
            new QPushButton(kit::shownLabel(QStringLiteral("≡  ") +
                                            toolkit::tr(QStringLiteral("btn_copy_to_another_player"))),
                            card);
        copy->setObjectName(QStringLiteral("copyProgramButton"));
        copy->setStyleSheet(kit::tonalButtonStyle(kit::orange(800), m_scale));
        // The dialog coroutine is started and not awaited.
        connect(copy, &QPushButton::clicked, this, [this, id] { showSelectPlayerToCopyDialog(id); });
        bottom->addWidget(copy);
    }
    bottom->addStretch();
    auto* review =
        new QLabel(toolkit::tr(QStringLiteral("btn_review_exercises")) +
                       (layoutDirection() == Qt::RightToLeft ? QStringLiteral("  ←") : QStringLiteral("  →")),
                   card);
    review->setStyleSheet(QStringLiteral("border: none;"));
    kit::setTextColor(review, kit::grey(700));
    bottom->addWidget(review);
    column->addLayout(bottom);
    return card;
}

void ProgramHistoryScreen::rebuildCards() {
    // Cards and the ring are hidden and unparented at once and deleted later, so nothing stale
    // stays on screen meanwhile.
    while (auto* item = m_grid->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The ring was among the widgets just removed, so the pointer is cleared and placeTail builds
    // a new one.
    m_ring = nullptr;
    m_placed = 0;
    m_fill->setScale(m_scale);
    // The filler restarts from index 0 with the current scale, and appendCards gives it the
    // program count again.
    m_fill->reset(0);
    appendCards();
}

void ProgramHistoryScreen::appendCards() {
    // The filler is told how many programs exist and calls buildNextCard for those it has not
    // built, as the view needs them.
    m_fill->setCount(static_cast<int>(m_programs.size()));
    placeTail();
    m_fill->fillAhead();
}

QWidget* ProgramHistoryScreen::buildNextCard(int index) {
    QWidget* card = buildProgramCard(m_programs[index]);
    // An unreadable program returns null without advancing m_placed, so the next card takes the
    // free slot.
    if (!card)
        return nullptr;
    const int columns = m_twoColumns ? 2 : 1;
    // With two columns and 5 placed cards, the sixth goes to row 2, column 1.
    m_grid->addWidget(card, m_placed / columns, m_placed % columns);
    ++m_placed;
    placeTail();
    return card;
}

void ProgramHistoryScreen::placeTail() {
    const int columns = m_twoColumns ? 2 : 1;
    // next is the first free row, m_placed divided by the columns and rounded up: 5 cards in 2
    // columns give 3, 4 cards give 2.
    const int next = (m_placed + columns - 1) / columns;
    // The ring is taken out of the grid each time and put back under the last card.
    if (m_ring) {
        m_grid->removeWidget(m_ring);
        // Once no page remains, the ring is destroyed rather than re-placed.
        if (!m_hasMore) {
            m_ring->hide();
            m_ring->setParent(nullptr);
            m_ring->deleteLater();
            m_ring = nullptr;
        }
    } else if (m_hasMore) {
        m_ring = buildBusySpinner(m_cards, m_scale);
        m_ring->setObjectName(QStringLiteral("historyMoreRing"));
    }
    if (m_ring)
        m_grid->addWidget(m_ring, next, 0, 1, columns, Qt::AlignCenter);
    // The rows below the last take what height is left.
    for (int row = 0; row < m_grid->rowCount(); ++row)
        m_grid->setRowStretch(row, 0);
    // Only one row stretches: the one after the ring, or after the cards when there is no ring.
    // With 3 cards in one column and a ring, the ring sits in row 3 and row 4 stretches.
    m_grid->setRowStretch(m_ring ? next + 1 : next, 1);
}

void ProgramHistoryScreen::showState() {
    // The list shows while there are programs or a read is running; otherwise an empty or error
    // page with a refresh action.
    if (!m_programs.isEmpty() || m_isLoading) {
        m_pages->setCurrentWidget(m_scroll);
        return;
    }
    m_state->setKind(m_failed ? kit::StatePage::Kind::Error : kit::StatePage::Kind::Empty);
    m_state->setText(toolkit::tr(m_failed ? QStringLiteral("err_programs_page")
                                          : QStringLiteral("msg_no_programs_history")));
    m_state->setAction(toolkit::tr(QStringLiteral("btn_refresh")), [this] { refresh(); });
    m_pages->setCurrentWidget(m_state);
}

QCoro::Task<> ProgramHistoryScreen::showSelectPlayerToCopyDialog(QString programId) {
    // A read-only history never opens the sheet.
    if (m_readOnly)
        co_return;
    QPointer<ProgramHistoryScreen> self(this);
    auto* sheet = new CopySheet(this, m_playerId, m_scale);
    QPointer<CopySheet> guard(sheet);
    const int result = co_await dialogAnswer(sheet, this);
    // Both the screen and the sheet are checked, since either may be gone once the dialog answers.
    if (!self || !guard || result != QDialog::Accepted)
        co_return;
    const QString chosen = guard->chosen();
    // Picking a player opens the workout editor for that player with this program's id.
    if (!chosen.isEmpty())
        toolkit::Navigator::of(this)->push(new CreateWorkoutScreen(chosen, programId));
}

void ProgramHistoryScreen::retranslate() {
    m_bar->setTitle(toolkit::tr(QStringLiteral("title_programs_history")));
    // Card texts are fixed when built, so a language change rebuilds them all.
    rebuildCards();
    showState();
}

void ProgramHistoryScreen::changeEvent(QEvent* event) {
    // The check on m_bar skips a LanguageChange that arrives before the constructor has built the
    // bar.
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

void ProgramHistoryScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto context = ScaleContext::forWidth(event->size().width());
    // Cards are rebuilt only when the column count or the scale changes, since both are fixed in
    // each card and its grid slot.
    if (context.isTablet != m_twoColumns || qAbs(context.scale - m_scale) > 0.01) {
        m_twoColumns = context.isTablet;
        m_scale = context.scale;
        m_bar->applyScale(m_scale);
        m_state->applyScale(m_scale);
        rebuildCards();
    }
    // A taller view may leave the list short of its end.
    QTimer::singleShot(0, this, [this] { maybeFetchMore(false); });
}

}  // namespace torvel::training

#include "moc_program_history_screen.cpp"
