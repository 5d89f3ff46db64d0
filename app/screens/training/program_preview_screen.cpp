/*
 * Shows the program built on the previous screen as read-only day cards and saves it when the
 * coach confirms. The constructor keeps every program field, then builds the bar, the info banner,
 * a width-capped scroll page holding a grid, and the Edit and Confirm buttons. generatePreview
 * turns the first m_trainingDays days into PreviewDay records, and retranslate sets every text and
 * rebuilds the cards from those records. confirmAndSave awaits saveProgram while m_isSaving blocks
 * a second run; on success it emits saved and pops two screens.
 */
#include "app/screens/training/program_preview_screen.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/screens/training/program_store.h"
#include "app/screens/training/training_widgets.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/scroll_page.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;

ProgramPreviewScreen::ProgramPreviewScreen(QString title, QString playerId, QString tenantId, int duration,
                                           int trainingDays, int restDays, QDateTime startDate,
                                           OrderedDays<QList<WorkoutExercise>> days,
                                           OrderedDays<QString> dayTitles, QWidget* parent)
    : QWidget(parent),
      m_title(std::move(title)),
      m_playerId(std::move(playerId)),
      m_tenantId(std::move(tenantId)),
      m_duration(duration),
      m_trainingDays(trainingDays),
      m_restDays(restDays),
      m_startDate(std::move(startDate)),
      m_days(std::move(days)),
      m_dayTitles(std::move(dayTitles)) {
    setObjectName(QStringLiteral("programPreviewScreen"));
    // Scale and column count first come from the widget's context; resizeEvent later recomputes
    // them from the real width.
    const auto context = ScaleContext::of(this);
    m_scale = context.scale;
    m_twoColumns = context.isTablet;
    kit::setPageBackground(this, kit::grey(100));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The title is left empty here because retranslate sets it in the current language.
    m_bar = new AppBar(QString(), kit::blue(700), true, this);
    m_bar->applyScale(m_scale);
    layout->addWidget(m_bar);
    auto* banner = new kit::GlyphLabel(kit::LineGlyph::Info, QString(), this);
    banner->setObjectName(QStringLiteral("previewBannerLine"));
    banner->setAttribute(Qt::WA_StyledBackground);
    banner->setStyleSheet(
        QStringLiteral("#previewBannerLine { background: %1; }").arg(kit::css(kit::blue(50))));
    banner->layout()->setContentsMargins(kit::space(4, m_scale), kit::space(3, m_scale),
                                         kit::space(4, m_scale), kit::space(3, m_scale));
    banner->setColor(kit::blue(900));
    // Only the inner label is kept, since retranslate rewrites its text while the GlyphLabel keeps
    // the icon and background.
    m_banner = banner->label();
    m_banner->setObjectName(QStringLiteral("previewBanner"));
    layout->addWidget(banner);
    // The cards keep the kit's list width on wide windows, centred.
    const kit::ScrollPage page = kit::makeScrollPage(this, QStringLiteral("previewHolder"),
                                                     QStringLiteral("previewCards"), kit::grey(100));
    kit::capContentWidth(page, kit::kListWidth);
    QScrollArea* scroll = page.scroll;
    m_cards = page.content;
    m_grid = new QGridLayout(m_cards);
    const int pad = kit::space(4, m_scale);
    m_grid->setContentsMargins(pad, pad, pad, pad);
    m_grid->setSpacing(kit::space(3, m_scale));
    layout->addWidget(scroll, 1);
    auto* bottom = new QWidget(this);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(pad, kit::space(2, m_scale), pad, kit::space(3, m_scale));
    const int iconSize = kit::px(18, m_scale);
    auto* edit = new kit::IconTextButton(bottom);
    edit->setTextColor(kit::blue(700));
    edit->setIcon(app_icons::icon(app_icons::Glyph::Edit, kit::blue(700), iconSize));
    m_edit = edit;
    m_edit->setObjectName(QStringLiteral("editProgramButton"));
    m_edit->setStyleSheet(kit::outlinedButtonStyle(kit::blue(700), m_scale));
    // Edit only pops this screen, so the builder beneath it shows again with nothing saved.
    connect(m_edit, &QPushButton::clicked, this, [this] { toolkit::Navigator::of(this)->pop(); });
    m_confirm = new kit::IconTextButton(bottom);
    m_confirm->setObjectName(QStringLiteral("confirmSaveButton"));
    m_confirm->setStyleSheet(kit::filledButtonStyle(kit::green(700), m_scale));
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirmAndSave(); });
    m_confirmRing = addButtonRing(m_confirm, kit::white(), m_scale);
    for (auto* button : {m_edit, m_confirm}) {
        button->setIconSize(QSize(iconSize, iconSize));
        button->setMinimumHeight(kit::px(44, m_scale));
        buttons->addWidget(button, 1);
    }
    layout->addWidget(bottom);
    // generatePreview has to run first, because retranslate ends in rebuildCards, which reads
    // m_previewDays.
    generatePreview();
    retranslate();
}

void ProgramPreviewScreen::generatePreview() {
    m_previewDays.clear();
    // Index i becomes day number i + 1; a day missing from m_dayTitles is titled "Workout" and one
    // missing from m_days gets an empty list. With trainingDays 3 and a title only for index 0,
    // days 2 and 3 show "Workout".
    for (int i = 0; i < m_trainingDays; ++i) {
        m_previewDays << PreviewDay{i + 1, m_dayTitles.value(i, QStringLiteral("Workout")), m_days.value(i)};
    }
}

void ProgramPreviewScreen::rebuildCards() {
    // Each layout item is taken out and deleted along with its widget, so a rebuild leaves no old
    // cards behind.
    while (auto* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int columns = m_twoColumns ? 2 : 1;
    for (int i = 0; i < m_previewDays.size(); ++i) {
        const auto& day = m_previewDays[i];
        auto* card = new DayCard(day.dayIndex, day.title, day.exercises,
                                 QStringLiteral("label_exercises_count"), true, m_scale, m_cards);
        // Card i goes to row i / columns, column i % columns; with two columns the fourth card (i
        // = 3) sits at row 1, column 1.
        m_grid->addWidget(card, i / columns, i % columns, Qt::AlignTop);
    }
    // A stretch in the row after the last one pushes the cards to the top of the page.
    m_grid->setRowStretch(m_grid->rowCount(), 1);
}

void ProgramPreviewScreen::updateButtons() {
    setButtonBusy(m_confirm, m_confirmRing, m_isSaving, toolkit::tr(QStringLiteral("btn_confirm_save")));
    // While it saves, the ring alone fills the button.
    m_confirm->setIcon(
        m_isSaving ? QIcon()
                   : kit::lineGlyphIcon(kit::LineGlyph::Tick, kit::white(), m_confirm->iconSize().width()));
}

QCoro::Task<> ProgramPreviewScreen::confirmAndSave() {
    // A second press while a save is pending returns at once; the flag is set before the first
    // co_await, so the check holds across the wait.
    if (m_isSaving)
        co_return;
    m_isSaving = true;
    updateButtons();
    // The screen can be destroyed while the save is awaited; the QPointer is checked after it
    // resumes.
    QPointer<ProgramPreviewScreen> self(this);
    ProgramToSave program;
    program.title = m_title;
    program.playerId = m_playerId;
    program.tenantId = m_tenantId;
    program.duration = m_duration;
    program.trainingDays = m_trainingDays;
    program.restDays = m_restDays;
    program.startDate = m_startDate;
    program.days = m_days;
    program.dayTitles = m_dayTitles;
    // The default day title is resolved in the language current at the moment of saving.
    program.defaultDayTitle = toolkit::tr(QStringLiteral("default_workout_title"));
    QString failure;
    QString programId;
    try {
        programId = co_await saveProgram(program);
    } catch (const std::exception& error) {
        // Any failure of the save becomes user-facing text via refusalText for workout plans; an
        // empty failure means the save succeeded.
        failure = refusalText(error, PlanKind::Workouts);
    }
    // If the screen is gone, no member may be touched, so the coroutine just ends.
    if (!self)
        co_return;
    m_isSaving = false;
    updateButtons();
    if (!failure.isEmpty()) {
        // On failure the screen stays open with the button enabled again, so the coach can retry.
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error, failure, 5000);
        co_return;
    }
    emit saved(programId);
    // The preview and the builder under it close together.
    auto* navigator = toolkit::Navigator::of(this);
    toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                              toolkit::tr(QStringLiteral("msg_program_saved_success")));
    navigator->pop();
    navigator->pop();
}

void ProgramPreviewScreen::retranslate() {
    m_bar->setTitle(toolkit::tr(QStringLiteral("title_review_exercises")));
    // A mark of the language's direction keeps the sentence reading from its start whatever it begins with.
    const QChar mark(layoutDirection() == Qt::RightToLeft ? 0x200F : 0x200E);
    // trCount picks the plural form from m_trainingDays and fills the "days" placeholder with the
    // same number.
    m_banner->setText(mark + toolkit::trCount(QStringLiteral("msg_reviewing_days_count"), m_trainingDays,
                                              {{QStringLiteral("days"), QString::number(m_trainingDays)}}));
    alignReadingStart(m_banner);
    kit::setShownText(m_edit, toolkit::tr(QStringLiteral("btn_edit")));
    updateButtons();
    rebuildCards();
}

void ProgramPreviewScreen::changeEvent(QEvent* event) {
    // retranslate needs m_bar and the other widgets; the check skips a language change delivered
    // before they exist.
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

void ProgramPreviewScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The new width comes from the event, and cards are rebuilt only when tablet mode flips or the
    // scale moves by more than 0.01, so ordinary resizes do not recreate every card.
    const auto context = ScaleContext::forWidth(event->size().width());
    if (context.isTablet != m_twoColumns || qAbs(context.scale - m_scale) > 0.01) {
        m_twoColumns = context.isTablet;
        m_scale = context.scale;
        m_bar->applyScale(m_scale);
        rebuildCards();
    }
}

}  // namespace torvel::training

#include "moc_program_preview_screen.cpp"
