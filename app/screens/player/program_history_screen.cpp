#include "app/screens/player/program_history_screen.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/models/program_model.h"
#include "app/screens/player/history_cards.h"
#include "app/screens/player/player_rules.h"
#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/tappable_frame.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"

namespace torvel::player {

namespace toolkit = platform::toolkit;

namespace {

QWidget* programCard(const cloud::DocumentSnapshot& document, double scale, QWidget* parent) {
    models::ProgramModel program;
    try {
        program = models::ProgramModel::fromMap(document.data, QString::fromStdString(document.id));
    } catch (const std::exception&) {
        return nullptr;
    }
    const QString title = program.title == QLatin1String("default_program_title")
                              ? toolkit::tr(QStringLiteral("default_program_title"))
                              : program.title;
    auto* card = new TappableFrame(parent);
    card->setMinimumHeight(kit::px(120, scale));
    auto* column = new QVBoxLayout(card);
    auto* row = new QHBoxLayout();
    auto* badge = new QLabel(QStringLiteral("🏋"), card);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(kit::px(44, scale), kit::px(44, scale));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; font-size: %3px;")
                             .arg(kit::css(kit::red(500), 0.1))
                             .arg(kit::px(22, scale))
                             .arg(kit::px(20, scale)));
    row->addWidget(badge);
    auto* name = new QLabel(title, card);
    name->setObjectName(QStringLiteral("programTitle"));
    name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(16, scale)));
    row->addWidget(name, 1);
    column->addLayout(row);
    column->addWidget(dateChip(historyDates(program.startDate, program.duration), kit::blue(700), scale), 0,
                      Qt::AlignLeading);
    auto* review = new QLabel(toolkit::tr(QStringLiteral("review_workouts")) + QStringLiteral("  ›"), card);
    review->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2px;")
                              .arg(kit::css(kit::grey(600)))
                              .arg(kit::px(12, scale)));
    column->addWidget(review, 0, Qt::AlignTrailing);
    for (QWidget* child : card->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString programId = program.id;
    card->setOnTap([card, programId, title] {
        if (auto* navigator = toolkit::Navigator::of(card))
            navigator->push(new ProgramDaysPage(programId, title));
    });
    return card;
}

}  // namespace

ProgramHistoryScreen::ProgramHistoryScreen(QString playerId, QWidget* parent)
    : HistoryPage(
          std::move(playerId),
          Look{"playerProgramHistoryScreen", "programs", "archive_title", "archive_empty", "🗄", true},
          programCard, parent) {}

ProgramDaysPage::ProgramDaysPage(QString programId, QString title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("programDaysPage"));
    kit::setPageBackground(this, kit::grey(50));
    const double scale = ScaleContext::of(this).scale;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppBar(title, kit::blue(800), true, this);
    bar->applyScale(scale);
    outer->addWidget(bar);
    auto* heading = new QLabel(toolkit::tr(QStringLiteral("title_program_schedule")), this);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px; padding: %2px;")
                               .arg(kit::px(18, scale))
                               .arg(kit::px(12, scale)));
    outer->addWidget(heading);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
    auto days = cloud::Store::instance()
                    .collection("programs/" + programId.toStdString() + "/daily_workouts")
                    .orderBy("dayIndex");
    m_days = days.listen(this, [list, column, scale](const cloud::QuerySnapshot& snapshot) {
        while (auto* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (snapshot.empty())
            column->addWidget(new QLabel(toolkit::tr(QStringLiteral("msg_no_workouts")), list), 0,
                              Qt::AlignCenter);
        for (const auto& day : snapshot.documents) {
            const auto& exercises = day.get("exercises");
            const int count = exercises.is<platform::engine::EncodableList>()
                                  ? int(exercises.as<platform::engine::EncodableList>().size())
                                  : 0;
            const auto& index = day.get("dayIndex");
            auto* card =
                new QLabel(QStringLiteral("<b>%1. %2</b><br>%3")
                               .arg(index.is<std::int64_t>() ? index.as<std::int64_t>() : 0)
                               .arg(textOf(day.data, "title").toHtmlEscaped(),
                                    toolkit::tr(QStringLiteral("label_workouts_count"),
                                                {{QStringLiteral("count"), QString::number(count)}})),
                           list);
            card->setObjectName(QStringLiteral("programDayCard"));
            card->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; padding: %3px;")
                                    .arg(kit::css(kit::white()))
                                    .arg(kit::px(12, scale))
                                    .arg(kit::px(12, scale)));
            column->addWidget(card);
        }
        column->addStretch();
    });
}

}  // namespace torvel::player
