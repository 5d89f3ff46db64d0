/*
 * Shows the player's newest program and one card per training day. The constructor builds a state
 * page, which starts as loading, and a hidden page with a header, a "no workouts" label and a
 * scrolling card column. It then listens to the player's programs ordered by startDate, taking at
 * most one. onProgram switches between the state page and the page and, only when the program's id
 * changes, listens to that program's daily_workouts. onDays stores the days and rebuildCards
 * reuses cards by position. retranslate recomputes texts, colours and margins after every program
 * snapshot, colour change, language change and resize.
 */
#include "app/screens/player/player_workout_tab.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/models/document_reader.h"
#include "app/screens/player/player_active_workout_screen.h"
#include "app/screens/player/sports_card_3d.h"
#include "app/utils/date_text.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/tappable_frame.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;

PlayerWorkoutTab::PlayerWorkoutTab(QString playerId, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)) {
    setObjectName(QStringLiteral("playerWorkoutTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_state = new kit::StatePage(kit::StatePage::Kind::Loading, this);
    m_state->setObjectName(QStringLiteral("workoutState"));
    column->addWidget(m_state);

    m_page = new QWidget(this);
    auto* page = new QVBoxLayout(m_page);
    m_pageLayout = page;
    auto* header = new QHBoxLayout();
    m_heading = new QLabel(m_page);
    m_heading->setObjectName(QStringLiteral("workoutHeading"));
    header->addWidget(m_heading, 1);
    m_dateGlyph = new QLabel(m_page);
    m_dateGlyph->setObjectName(QStringLiteral("workoutStartDateGlyph"));
    header->addWidget(m_dateGlyph);
    m_dateChip = new QLabel(m_page);
    m_dateChip->setObjectName(QStringLiteral("workoutStartDate"));
    header->addWidget(m_dateChip);
    page->addLayout(header);
    m_noDays = new QLabel(m_page);
    m_noDays->setObjectName(QStringLiteral("noWorkoutsFound"));
    m_noDays->setAlignment(Qt::AlignCenter);
    page->addWidget(m_noDays, 1);
    auto* scroll = new QScrollArea(m_page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cards = new QWidget(scroll);
    m_cards->setObjectName(QStringLiteral("workoutCards"));
    m_cardColumn = new QVBoxLayout(m_cards);
    m_cardColumn->addStretch();
    scroll->setWidget(m_cards);
    page->addWidget(scroll, 1);
    column->addWidget(m_page);
    m_page->setVisible(false);

    const std::string player = m_playerId.toStdString();
    // The registration is kept in a member. A failing query is logged and answered as an empty
    // snapshot, so the tab ends on its empty state rather than staying on loading.
    m_programQuery = cloud::Store::instance()
                         .collection("programs")
                         .where("playerId", cloud::Op::Equal, player)
                         .orderBy("startDate", true)
                         .limit(1)
                         .listen(
                             this, [this](const cloud::QuerySnapshot& snapshot) { onProgram(snapshot); },
                             [this](const cloud::CloudError& error) {
                                 qDebug().noquote()
                                     << "Workout program query failed: " + QString::fromUtf8(error.what());
                                 onProgram(cloud::QuerySnapshot{});
                             });
    retranslate();
}

void PlayerWorkoutTab::onProgram(const cloud::QuerySnapshot& snapshot) {
    // No program: the id is cleared so that a program appearing later opens a new day listener,
    // and the day listener and days are dropped.
    if (snapshot.empty()) {
        m_programId.clear();
        m_dayQuery.remove();
        m_days.clear();
        m_state->setKind(kit::StatePage::Kind::Empty);
        m_state->setVisible(true);
        m_page->setVisible(false);
        retranslate();
        return;
    }
    const auto& program = snapshot.documents.front();
    models::DocumentReader reader("programs", program.data);
    // A start date that cannot be read falls back to the current clock, so the chip still shows a
    // date.
    m_start = reader.lenientDate("startDate", toolkit::Clock::now());
    m_state->setVisible(false);
    m_page->setVisible(true);
    const QString id = QString::fromStdString(program.id);
    // A new snapshot of the same program, such as an edited start date, keeps the day listener and
    // its cards; only another id starts over.
    if (id != m_programId) {
        m_programId = id;
        // Reset so that the "no workouts" label stays hidden until this program's first days
        // answer arrives.
        m_daysLoaded = false;
        m_days.clear();
        auto days =
            cloud::Store::instance().doc(program.path).collection("daily_workouts").orderBy("dayIndex");
        m_dayQuery = days.listen(
            this, [this](const cloud::QuerySnapshot& days) { onDays(days); },
            [this](const cloud::CloudError& error) {
                qDebug().noquote() << "Workout days query failed: " + QString::fromUtf8(error.what());
                // A failing days query counts as loaded with no days, so the "no workouts" label
                // shows.
                onDays(cloud::QuerySnapshot{});
            });
    }
    retranslate();
}

void PlayerWorkoutTab::onDays(const cloud::QuerySnapshot& snapshot) {
    m_daysLoaded = true;
    m_days = snapshot.documents;
    rebuildCards();
}

void PlayerWorkoutTab::rebuildCards() {
    // A card keeps its place (and its animation) while its day stays at the same position.
    m_noDays->setVisible(m_daysLoaded && m_days.empty());
    const double scale = ScaleContext::of(this).scale;
    const QDateTime now = toolkit::Clock::now();
    // Surplus cards are taken from the end; each is removed from the layout and hidden at once,
    // and deleted later.
    while (m_cardList.size() > qsizetype(m_days.size())) {
        player::SportsCard3D* gone = m_cardList.takeLast();
        m_cardColumn->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    for (std::size_t i = 0; i < m_days.size(); ++i) {
        const auto& day = m_days[i];
        // Ticks are judged against this one moment, so a tick older than 300 minutes stops
        // counting only at the next rebuild.
        const auto figures = player::dayFigures(day.data, now);
        // The coach's title, shortened when huge: the card lays it out at every paint.
        const QString title = player::shownText(
            player::textOf(day.data, "title", toolkit::tr(QStringLiteral("workout_day_title"))));
        const auto& index = day.get("dayIndex");
        // A day without an integer dayIndex takes its position: the third document becomes day 3.
        const int dayNumber = index.is<std::int64_t>() ? int(index.as<std::int64_t>()) : int(i) + 1;
        player::SportsCard3D::Content content{title, figures.progress, figures.completed, figures.count};
        // Day number and title are captured by value, so a tap opens what this rebuild showed.
        auto open = [this, dayNumber, title] { openDay(dayNumber, title); };
        // An existing card at this position gets the new content in place, keeping its widget and
        // animation.
        if (qsizetype(i) < m_cardList.size()) {
            m_cardList[qsizetype(i)]->setContent(std::move(content), scale, open);
        } else {
            auto* card = new player::SportsCard3D(std::move(content), scale, open, m_cards);
            // Inserted at its position, which keeps every card above the stretch added in the
            // constructor.
            m_cardColumn->insertWidget(int(i), card);
            m_cardList.append(card);
        }
    }
    m_cardColumn->setSpacing(0);  // each card holds its own space below
}

void PlayerWorkoutTab::openDay(int dayNumber, const QString& title) {
    // Nothing is pushed when no navigator encloses the tab.
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(new PlayerActiveWorkoutScreen(m_programId, dayNumber, title));
}

void PlayerWorkoutTab::setPageColors(const QColor& background, const QColor& text) {
    // Unchanged colours return early, so repeated calls do not restyle the page.
    if (background == m_background && text == m_text)
        return;
    m_background = background;
    m_text = text;
    // The cards' list lies on the page's colour, not on the scroll area's own. The empty state writes in the
    // theme's grey: on a page where that does not read, it sits in its own framed box.
    kit::setPageBackground(m_cards, m_background);
    m_state->setFramed(kit::contrastRatio(m_background, toolkit::Theme::colors().onSurfaceVariant) < 4.5);
    retranslate();
}

void PlayerWorkoutTab::retranslate() {
    const double scale = ScaleContext::of(this).scale;
    m_state->setText(toolkit::tr(QStringLiteral("no_schedule_active")));
    m_heading->setText(toolkit::tr(QStringLiteral("workout_schedule_title")));
    // The gym's text colour, shifted as needed so it reads on the page background; the heading and
    // the "no workouts" label share it.
    const QColor onPage = kit::readableOn(m_background, m_text);
    m_heading->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2px;")
                                 .arg(kit::css(onPage))
                                 .arg(kit::px(20, scale)));
    m_dateChip->setText(dateText(m_start.date()));
    // The chip's text and wash share one colour: it must read on its own wash over the page.
    const QColor chip = kit::readableOn(m_background, kit::blue(800));
    // The chip washes its colour at 0.12 over the page, so its ink is chosen to read on that mix;
    // glyph and text use the same ink.
    const QColor chipInk = player::readableOnTint(m_background, chip, 0.12, chip);
    kit::makeChip(m_dateChip, chipInk, scale);
    // The calendar glyph is drawn at a device pixel ratio of at least 2.
    m_dateGlyph->setPixmap(kit::lineGlyph(kit::LineGlyph::Calendar, chipInk, kit::px(16, scale),
                                          qMax<qreal>(2.0, devicePixelRatioF())));
    m_noDays->setText(toolkit::tr(QStringLiteral("no_workouts_found")));
    kit::setTextColor(m_noDays, onPage);
    // The column stops at a list's width on wide windows.
    const int side = player::sideRoom(width(), kit::px(player::kListWidth, scale), kit::px(12, scale));
    m_pageLayout->setContentsMargins(side, kit::px(12, scale), side, 0);
}

void PlayerWorkoutTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Cards are rebuilt too, because a day without a title shows the translated default title.
        rebuildCards();
    }
    QWidget::changeEvent(event);
}

void PlayerWorkoutTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Run on every resize, because the side margins depend on the width.
    retranslate();
    // Cards are rebuilt only when the scale differs from the one the first card was built with.
    if (!m_cardList.isEmpty() && ScaleContext::of(this).scale != m_cardList.first()->scale())
        rebuildCards();
}

}  // namespace torvel

#include "moc_player_workout_tab.cpp"
