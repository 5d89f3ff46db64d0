#include "app/screens/player/player_workout_tab.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/models/document_reader.h"
#include "app/screens/player/player_active_workout_screen.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/tappable_frame.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"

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
    auto* header = new QHBoxLayout();
    m_heading = new QLabel(m_page);
    m_heading->setObjectName(QStringLiteral("workoutHeading"));
    header->addWidget(m_heading, 1);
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
    scroll->setWidget(m_cards);
    page->addWidget(scroll, 1);
    column->addWidget(m_page);
    m_page->setVisible(false);

    const std::string player = m_playerId.toStdString();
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
    m_start = reader.lenientDate("startDate", toolkit::Clock::now());
    m_state->setVisible(false);
    m_page->setVisible(true);
    const QString id = QString::fromStdString(program.id);
    if (id != m_programId) {
        m_programId = id;
        m_daysLoaded = false;
        m_days.clear();
        auto days =
            cloud::Store::instance().doc(program.path).collection("daily_workouts").orderBy("dayIndex");
        m_dayQuery = days.listen(
            this, [this](const cloud::QuerySnapshot& days) { onDays(days); },
            [this](const cloud::CloudError& error) {
                qDebug().noquote() << "Workout days query failed: " + QString::fromUtf8(error.what());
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
    while (auto* item = m_cardColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_noDays->setVisible(m_daysLoaded && m_days.empty());
    const double scale = ScaleContext::of(this).scale;
    const QDateTime now = toolkit::Clock::now();
    for (std::size_t i = 0; i < m_days.size(); ++i) {
        const auto& day = m_days[i];
        const auto figures = player::dayFigures(day.data, now);
        const QString title =
            player::textOf(day.data, "title", toolkit::tr(QStringLiteral("workout_day_title")));
        const auto& index = day.get("dayIndex");
        const int dayNumber = index.is<std::int64_t>() ? int(index.as<std::int64_t>()) : int(i) + 1;
        const QColor state = figures.completed ? kit::green(700) : kit::deepOrange(800);

        auto* card = new TappableFrame(m_cards);
        card->setObjectName(QStringLiteral("workoutDayCard"));
        card->setMinimumHeight(kit::px(100, scale));
        card->setStyleSheet(
            QStringLiteral("#workoutDayCard { background: %1; border-radius: %2px; border: none; "
                           "border-left: %3px solid %4; }")
                .arg(kit::css(kit::white()))
                .arg(kit::px(12, scale))
                .arg(kit::px(6, scale))
                .arg(kit::css(state)));
        auto* grid = new QGridLayout(card);
        grid->setContentsMargins(kit::px(16, scale), kit::px(10, scale), kit::px(16, scale),
                                 kit::px(10, scale));
        auto* name = new QLabel(title.toUpper(), card);
        name->setObjectName(QStringLiteral("workoutDayTitle"));
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2px;")
                                .arg(kit::css(kit::black()))
                                .arg(kit::px(16, scale)));
        grid->addWidget(name, 0, 0, 1, 3);
        auto* badge = new QLabel(figures.completed ? QStringLiteral("✓") : QStringLiteral("›"), card);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(kit::px(32, scale), kit::px(32, scale));
        badge->setStyleSheet(
            QStringLiteral("background: %1; color: %2; border-radius: %3px; font-weight: bold;")
                .arg(kit::css(figures.completed ? state : kit::grey(200)),
                     kit::css(figures.completed ? kit::white() : kit::black()))
                .arg(kit::px(16, scale)));
        grid->addWidget(badge, 0, 3);
        auto* count = new QLabel(
            QStringLiteral("⏱ %1 %2").arg(figures.count).arg(toolkit::tr(QStringLiteral("exercises_count"))),
            card);
        count->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                 .arg(kit::css(kit::grey(700)))
                                 .arg(kit::px(13, scale)));
        grid->addWidget(count, 1, 0);
        auto* bar = new QProgressBar(card);
        bar->setRange(0, 1000);
        bar->setValue(int(figures.progress * 1000));
        bar->setTextVisible(false);
        bar->setFixedHeight(kit::px(6, scale));
        bar->setStyleSheet(
            QStringLiteral("QProgressBar { background: %1; border: none; border-radius: %2px; }"
                           "QProgressBar::chunk { background: %3; border-radius: %2px; }")
                .arg(kit::css(kit::grey(200)))
                .arg(kit::px(3, scale))
                .arg(kit::css(state)));
        grid->addWidget(bar, 1, 1, 1, 2);
        auto* percent = new QLabel(QString::number(int(figures.progress * 100)) + QLatin1Char('%'), card);
        percent->setObjectName(QStringLiteral("workoutDayPercent"));
        percent->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kit::css(state)));
        grid->addWidget(percent, 1, 3);
        for (QLabel* label : card->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        card->setOnTap([this, dayNumber, title] { openDay(dayNumber, title); });
        m_cardColumn->addWidget(card);
    }
    m_cardColumn->addStretch();
    m_cardColumn->setSpacing(kit::px(20, scale));
}

void PlayerWorkoutTab::openDay(int dayNumber, const QString& title) {
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(new PlayerActiveWorkoutScreen(m_programId, dayNumber, title));
}

void PlayerWorkoutTab::retranslate() {
    const double scale = ScaleContext::of(this).scale;
    m_state->setText(toolkit::tr(QStringLiteral("no_schedule_active")));
    m_heading->setText(toolkit::tr(QStringLiteral("workout_schedule_title")));
    m_heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(20, scale)));
    m_dateChip->setText(QStringLiteral("📅 ") + m_start.toString(QStringLiteral("yyyy/MM/dd")));
    kit::makeChip(m_dateChip, kit::blue(800), scale);
    m_noDays->setText(toolkit::tr(QStringLiteral("no_workouts_found")));
}

void PlayerWorkoutTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        rebuildCards();
    }
    QWidget::changeEvent(event);
}

void PlayerWorkoutTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    retranslate();
}

}  // namespace torvel
