/*
 * Shows one program's training days live. The constructor builds an app bar, a heading and a stack
 * that switches between a state page and a scrolling column. It then listens to the program's
 * daily_workouts ordered by dayIndex: each snapshot goes to showDays, which rebuilds the day
 * cards, and a listener error goes to showError. The last snapshot and the failed flag are kept,
 * so a language or scale change can redraw the same content without reading again.
 */
#include "app/screens/training/program_details_screen.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/models/document_reader.h"
#include "app/screens/training/training_widgets.h"
#include "app/utils/app_bar.h"
#include "app/utils/opener_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/localization.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;

ProgramDetailsScreen::ProgramDetailsScreen(QString programId, QString title, QWidget* parent)
    : QWidget(parent), m_programId(std::move(programId)), m_title(std::move(title)) {
    setObjectName(QStringLiteral("programDetailsScreen"));
    // The scale starts from the widget's own context; resizeEvent corrects it once a real width
    // arrives.
    m_scale = ScaleContext::of(this).scale;
    kit::setPageBackground(this, kit::grey(100));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(m_title, openerBarColor(kit::blue(700)), true, this);
    m_bar->applyScale(m_scale);
    layout->addWidget(m_bar);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("scheduleHeading"));
    m_heading->setAlignment(Qt::AlignCenter);
    QFont font = m_heading->font();
    font.setBold(true);
    font.setPixelSize(kit::px(20, m_scale));
    m_heading->setFont(font);
    m_heading->setContentsMargins(0, kit::space(3, m_scale), 0, kit::space(2, m_scale));
    layout->addWidget(m_heading);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    m_state = new kit::StatePage(kit::StatePage::Kind::Loading, m_pages);
    m_state->setObjectName(QStringLiteral("scheduleState"));
    m_pages->addWidget(m_state);
    m_scroll = new QScrollArea(m_pages);
    m_scroll->setObjectName(QStringLiteral("scheduleList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The holder's horizontal layout centres m_list, so resizeEvent can cap the list's width while
    // the scroll area still resizes the holder.
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    m_list = new QWidget(holder);
    m_column = new QVBoxLayout(m_list);
    m_column->setSpacing(kit::space(3, m_scale));
    centre->addWidget(m_list);
    m_scroll->setWidget(holder);
    m_pages->addWidget(m_scroll);

    const auto query = cloud::Store::instance()
                           .collection("programs/" + m_programId.toStdString() + "/daily_workouts")
                           .orderBy("dayIndex");
    // Each snapshot the listener delivers calls showDays again, so changes to the stored days
    // redraw the cards.
    m_listener = query.listen(
        this, [this](const cloud::QuerySnapshot& snapshot) { showDays(snapshot); },
        [this](const cloud::CloudError&) { showError(); });
    // Until the first snapshot or error arrives, there is nothing to redraw, so the Loading state
    // page stays current.
    retranslate();
}

int ProgramDetailsScreen::dayCount() const {
    // Only direct DayCard children count; the trailing stretch is a layout item, not a widget, so
    // it is never counted.
    return m_list->findChildren<DayCard*>(QString(), Qt::FindDirectChildrenOnly).size();
}

void ProgramDetailsScreen::showError() {
    // The flag makes retranslate and resizeEvent keep the error page rather than redraw an older
    // snapshot.
    m_failed = true;
    m_state->setKind(kit::StatePage::Kind::Error);
    m_state->setText(toolkit::tr(QStringLiteral("err_loading")));
    m_pages->setCurrentWidget(m_state);
}

void ProgramDetailsScreen::showDays(const cloud::QuerySnapshot& snapshot) {
    m_failed = false;
    m_snapshot = snapshot;
    // The cards keep which of them were open when the days change under them.
    QList<bool> open;
    // Open flags are matched by position, not by day. If a day is inserted first, row 1 takes
    // open[1], which belonged to the old second card.
    for (auto* card : m_list->findChildren<DayCard*>(QString(), Qt::FindDirectChildrenOnly))
        open << card->isExpanded();
    // Every item goes, the stretch included; the stretch has no widget, so delete gets null.
    while (auto* item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (snapshot.empty()) {
        m_state->setKind(kit::StatePage::Kind::Empty);
        m_state->setText(toolkit::tr(QStringLiteral("msg_no_workouts")));
        m_pages->setCurrentWidget(m_state);
        return;
    }
    int row = 0;
    for (const auto& document : snapshot.documents) {
        QList<models::WorkoutExercise> exercises;
        QString title;
        qint64 dayIndex = 0;
        // An unreadable document still gets a card: day 0, an empty title and any exercises read
        // before the throw.
        try {
            const models::DocumentReader read("daily_workouts", document.data);
            dayIndex = read.integer("dayIndex", 0);
            title = read.text("title");
            if (const auto* list = read.list("exercises")) {
                for (const auto& item : *list) {
                    // List entries that are not maps are skipped.
                    if (const auto* map = item.getIf<cloud::EncodableMap>())
                        exercises << models::WorkoutExercise::fromMap(*map);
                }
            }
        } catch (const std::exception& error) {
            qWarning() << "Schedule day unreadable:" << error.what();
        }
        // Days beyond the previous count have no saved flag and start closed.
        auto* card =
            new DayCard(static_cast<int>(dayIndex), title, exercises, QStringLiteral("label_workouts_count"),
                        row < open.size() && open[row], m_scale, m_list);
        m_column->addWidget(card);
        ++row;
    }
    // The stretch after the last card keeps the cards at the top when they are shorter than the
    // view.
    m_column->addStretch();
    m_pages->setCurrentWidget(m_scroll);
}

void ProgramDetailsScreen::retranslate() {
    m_bar->setTitle(m_title);
    m_heading->setText(toolkit::tr(QStringLiteral("title_program_schedule")));
    // An error takes precedence over a snapshot received earlier.
    if (m_failed)
        showError();
    else if (m_snapshot)
        showDays(*m_snapshot);
}

void ProgramDetailsScreen::changeEvent(QEvent* event) {
    // The check on m_bar skips a LanguageChange that arrives before the constructor has built the
    // bar.
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

void ProgramDetailsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto context = ScaleContext::forWidth(event->size().width());
    // On a tablet-wide window the days stand in a column at most 600 wide.
    m_list->setMaximumWidth(context.isTablet ? 600 : QWIDGETSIZE_MAX);
    // DayCard takes the scale when it is built, so a scale change of more than 0.01 rebuilds the
    // cards; an error page is left alone.
    if (qAbs(context.scale - m_scale) > 0.01) {
        m_scale = context.scale;
        m_bar->applyScale(m_scale);
        m_state->applyScale(m_scale);
        if (m_snapshot && !m_failed)
            showDays(*m_snapshot);
    }
}

}  // namespace torvel::training

#include "moc_program_details_screen.cpp"
