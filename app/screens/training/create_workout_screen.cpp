#include "app/screens/training/create_workout_screen.h"

#include <qcoro/qcorosignal.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/document_reader.h"
#include "app/screens/training/exercise_set_dialog.h"
#include "app/screens/training/program_preview_screen.h"
#include "app/screens/training/select_exercise_sheet.h"
#include "app/screens/training/training_widgets.h"
#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;
using platform::plugins::Preferences;

namespace {

void message(const QWidget* from, const QString& text,
             toolkit::MessageKind kind = toolkit::MessageKind::Warning) {
    toolkit::MessageBar::show(from, kind, text);
}

QLabel* boldLabel(QWidget* parent, int pixels) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixels);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The draft question: only its two buttons answer; Escape and a tap beside the card leave it open.
class DraftDialog : public toolkit::OverlayDialog {
  public:
    using OverlayDialog::OverlayDialog;
    void reject() override {}
};

// Asks the draft question: the script's answer in tests, else the dialog. True restores (or keeps).
QCoro::Task<bool> askDraft(QWidget* parent, QString text, QString keepKey, QString dropKey, double scale) {
    const toolkit::ConfirmRequest request{toolkit::tr(QStringLiteral("draft_incomplete_title")), text,
                                          toolkit::tr(keepKey), toolkit::tr(dropKey)};
    if (auto* script = toolkit::DialogScript::active())
        co_return script->take(request);
    auto* dialog = new DraftDialog(parent, scale);
    dialog->setObjectName(QStringLiteral("draftDialog"));
    auto* title = boldLabel(dialog, kit::px(20, scale));
    title->setText(request.title);
    dialog->cardLayout()->addWidget(title);
    auto* body = new QLabel(text, dialog);
    body->setWordWrap(true);
    dialog->cardLayout()->addWidget(body);
    auto* discard = new QPushButton(request.cancelText, dialog);
    discard->setObjectName(QStringLiteral("discardDraftButton"));
    discard->setStyleSheet(kit::textButtonStyle(kit::red(700), scale));
    auto* restore = new QPushButton(request.confirmText, dialog);
    restore->setObjectName(QStringLiteral("restoreDraftButton"));
    restore->setStyleSheet(kit::filledButtonStyle(kit::blue(700), scale));
    QObject::connect(discard, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
    QObject::connect(restore, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    dialog->setButtons({discard, restore});
    QPointer<DraftDialog> guard(dialog);
    dialog->open();
    // Deleted here, not on close: a deletion on close could drop the answer on its way.
    const int answer = co_await qCoro(dialog, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    co_return answer == 1;
}

}  // namespace

CreateWorkoutScreen::CreateWorkoutScreen(QString playerId, std::optional<QString> sourceProgramId,
                                         QWidget* parent)
    : QWidget(parent),
      m_playerId(std::move(playerId)),
      m_sourceProgramId(std::move(sourceProgramId)),
      m_startDate(toolkit::Clock::now()) {
    setObjectName(QStringLiteral("createWorkoutScreen"));
    m_scale = ScaleContext::of(this).scale;
    kit::setPageBackground(this, kit::white());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(QString(), kit::blue(700), true, this);
    m_bar->applyScale(m_scale);
    layout->addWidget(m_bar);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    m_pages->addWidget(buildBusySpinner(m_pages, m_scale));

    auto* blocked = new QWidget(m_pages);
    blocked->setObjectName(QStringLiteral("quotaBlockedPage"));
    auto* blockedColumn = new QVBoxLayout(blocked);
    blockedColumn->addStretch();
    auto* lock = new QLabel(QStringLiteral("🔒"), blocked);
    lock->setAlignment(Qt::AlignCenter);
    QFont lockFont = lock->font();
    lockFont.setPixelSize(kit::px(64, m_scale));
    lock->setFont(lockFont);
    kit::setTextColor(lock, kit::red(300));
    blockedColumn->addWidget(lock);
    m_blockedHeading = boldLabel(blocked, kit::px(22, m_scale));
    m_blockedHeading->setAlignment(Qt::AlignCenter);
    blockedColumn->addWidget(m_blockedHeading);
    m_blockedText = new QLabel(blocked);
    m_blockedText->setObjectName(QStringLiteral("quotaMessage"));
    m_blockedText->setAlignment(Qt::AlignCenter);
    m_blockedText->setWordWrap(true);
    kit::setTextColor(m_blockedText, kit::grey(700));
    blockedColumn->addWidget(m_blockedText);
    m_blockedBack = new QPushButton(blocked);
    m_blockedBack->setObjectName(QStringLiteral("blockedBackButton"));
    m_blockedBack->setStyleSheet(kit::filledButtonStyle(kit::grey(600), m_scale));
    connect(m_blockedBack, &QPushButton::clicked, this, [this] { toolkit::Navigator::of(this)->pop(); });
    blockedColumn->addWidget(m_blockedBack, 0, Qt::AlignCenter);
    blockedColumn->addStretch();
    m_pages->addWidget(blocked);

    auto* editor = new QWidget(m_pages);
    editor->setObjectName(QStringLiteral("builderEditor"));
    buildEditor(editor);
    m_pages->addWidget(editor);

    // Every change of the four fields, typed or set here, stores the draft.
    for (auto* field : {m_duration, m_trainingDays, m_restDays, m_dayTitle})
        connect(field, &QLineEdit::textChanged, this, [this] { saveDraft(); });
    connect(m_duration, &QLineEdit::textChanged, this, [this] { updateEndDate(); });
    connect(m_trainingDays, &QLineEdit::textChanged, this, [this] { rebuildTabs(); });
    connect(m_dayTitle, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_dayTitles[m_currentDay] = text;
        saveDraft();
    });

    retranslate();
    showBody();
    checkQuota();
    if (m_sourceProgramId)
        copyProgramFromId(*m_sourceProgramId);
    else
        checkAndLoadDraft();
}

void CreateWorkoutScreen::buildEditor(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    const int pad = kit::space(4, m_scale);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(kit::space(3, m_scale));
    m_copyButton = new QPushButton(page);
    m_copyButton->setObjectName(QStringLiteral("copyLastProgramButton"));
    m_copyButton->setMinimumHeight(kit::px(40, m_scale));
    m_copyButton->setStyleSheet(kit::outlinedButtonStyle(kit::blue(700), m_scale));
    connect(m_copyButton, &QPushButton::clicked, this, [this] { copyLastProgram(); });
    column->addWidget(m_copyButton);

    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("numbersPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#numbersPanel { background: %1; border-radius: %2px; }")
                             .arg(kit::css(kit::grey(100)))
                             .arg(kit::radiusMedium(m_scale)));
    auto* panelColumn = new QVBoxLayout(panel);
    auto* fields = new QHBoxLayout;
    auto numField = [&](QLabel*& label, QLineEdit*& edit, const char* name, const char* start) {
        auto* box = new QVBoxLayout;
        label = new QLabel(panel);
        kit::setTextColor(label, kit::grey(700));
        edit = new QLineEdit(QString::fromLatin1(start), panel);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setMinimumHeight(kit::px(40, m_scale));
        box->addWidget(label);
        box->addWidget(edit);
        fields->addLayout(box, 1);
    };
    numField(m_durationLabel, m_duration, "durationField", "30");
    numField(m_trainingLabel, m_trainingDays, "trainingDaysField", "3");
    numField(m_restLabel, m_restDays, "restDaysField", "1");
    panelColumn->addLayout(fields);
    m_endDate = new QLabel(panel);
    m_endDate->setObjectName(QStringLiteral("endDateText"));
    m_endDate->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; padding: %4px;")
                                 .arg(kit::css(kit::blue(50)), kit::css(kit::blue(900)))
                                 .arg(kit::radiusSmall(m_scale))
                                 .arg(kit::space(2, m_scale)));
    panelColumn->addWidget(m_endDate);
    column->addWidget(panel);
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* tabScroll = new QScrollArea(page);
    tabScroll->setFrameShape(QFrame::NoFrame);
    tabScroll->setWidgetResizable(true);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setFixedHeight(kit::px(52, m_scale));
    m_tabs = new QWidget;
    m_tabs->setObjectName(QStringLiteral("dayTabs"));
    new QHBoxLayout(m_tabs);
    m_tabs->layout()->setContentsMargins(0, 0, 0, 0);
    tabScroll->setWidget(m_tabs);
    column->addWidget(tabScroll);

    auto* area = new QFrame(page);
    area->setObjectName(QStringLiteral("dayArea"));
    area->setStyleSheet(QStringLiteral("QFrame#dayArea { border: 1px solid %1; border-radius: %2px; }")
                            .arg(kit::css(kit::grey(300)))
                            .arg(kit::radiusMedium(m_scale)));
    auto* areaColumn = new QVBoxLayout(area);
    m_dayTitle = new QLineEdit(area);
    m_dayTitle->setObjectName(QStringLiteral("dayTitleField"));
    m_dayTitle->setMinimumHeight(kit::px(40, m_scale));
    areaColumn->addWidget(m_dayTitle);
    m_selectionBar = new QFrame(area);
    m_selectionBar->setObjectName(QStringLiteral("selectionBar"));
    m_selectionBar->setStyleSheet(
        QStringLiteral("QFrame#selectionBar { background: %1; border-radius: %2px; }")
            .arg(kit::css(kit::orange(50)))
            .arg(kit::radiusSmall(m_scale)));
    auto* barRow = new QHBoxLayout(m_selectionBar);
    m_selectionText = new QLabel(m_selectionBar);
    m_selectionText->setObjectName(QStringLiteral("selectionCount"));
    barRow->addWidget(m_selectionText, 1);
    m_confirmLink = new QPushButton(m_selectionBar);
    m_confirmLink->setObjectName(QStringLiteral("confirmLinkButton"));
    m_confirmLink->setStyleSheet(kit::filledButtonStyle(kit::orange(800), m_scale));
    connect(m_confirmLink, &QPushButton::clicked, this, [this] { showGroupTypeSelector(); });
    barRow->addWidget(m_confirmLink);
    areaColumn->addWidget(m_selectionBar);
    m_listScroll = new QScrollArea(area);
    m_listScroll->setObjectName(QStringLiteral("dayList"));
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_list = new QWidget;
    new QVBoxLayout(m_list);
    m_listScroll->setWidget(m_list);
    areaColumn->addWidget(m_listScroll, 1);
    m_addFirst = new QPushButton(area);
    m_addFirst->setObjectName(QStringLiteral("addExercisesButton"));
    m_addFirst->setStyleSheet(kit::tonalButtonStyle(kit::blue(700), m_scale));
    m_addFirst->setMinimumHeight(kit::px(56, m_scale));
    connect(m_addFirst, &QPushButton::clicked, this, [this] { openMultiSelectSheet(); });
    areaColumn->addWidget(m_addFirst, 1, Qt::AlignCenter);
    column->addWidget(area, 1);

    m_preview = new QPushButton(page);
    m_preview->setObjectName(QStringLiteral("previewProgramButton"));
    m_preview->setMinimumHeight(kit::px(48, m_scale));
    m_preview->setStyleSheet(kit::filledButtonStyle(kit::orange(800), m_scale));
    connect(m_preview, &QPushButton::clicked, this, [this] { goToPreview(); });
    column->addWidget(m_preview);
}

CourseNumbers CreateWorkoutScreen::numbers() const {
    return readCourseNumbers(m_duration->text(), m_trainingDays->text(), m_restDays->text());
}

DayEntries& CreateWorkoutScreen::currentList() {
    return m_days[m_currentDay];
}

int CreateWorkoutScreen::positionOf(quint64 uid) const {
    const DayEntries* day = m_days.find(m_currentDay);
    if (day == nullptr)
        return -1;
    for (int i = 0; i < day->size(); ++i)
        if ((*day)[i].uid == uid)
            return i;
    return -1;
}

void CreateWorkoutScreen::showBody() {
    if (m_isCheckingQuota)
        m_pages->setCurrentIndex(0);
    else if (m_isQuotaBlocked)
        m_pages->setCurrentIndex(1);
    else
        m_pages->setCurrentIndex(2);
    m_blockedText->setText(m_quotaMessage);
}

QCoro::Task<> CreateWorkoutScreen::checkQuota() {
    QPointer<CreateWorkoutScreen> self(this);
    if (m_quotaMessage.isEmpty()) {
        m_isCheckingQuota = true;
        showBody();
    }
    const auto user = cloud::Auth::instance().currentUser();
    if (!user) {
        m_isCheckingQuota = false;
        showBody();
        co_return;
    }
    try {
        const auto userRef = cloud::Store::instance().collection("users").doc(user->uid.toStdString());
        const cloud::DocumentSnapshot staff = co_await userRef.get();
        if (!self)
            co_return;
        const QString tenantId =
            staff.exists ? models::DocumentReader("users", staff.data).text("tenantId") : QString();
        if (tenantId.isEmpty()) {
            m_isQuotaBlocked = true;
            m_quotaMessage = toolkit::tr(QStringLiteral("err_no_club_data"));
        } else {
            const auto tenantRef = cloud::Store::instance().collection("tenants").doc(tenantId.toStdString());
            const cloud::DocumentSnapshot tenant = co_await tenantRef.get();
            if (!self)
                co_return;
            if (tenant.exists) {
                const models::DocumentReader read("tenants", tenant.data);
                const qint64 max = read.integer("maxWorkouts", 100);
                const qint64 used = read.integer("usedWorkouts", 0);
                if (used < max) {
                    m_isQuotaBlocked = false;
                    m_quotaMessage.clear();
                } else {
                    m_isQuotaBlocked = true;
                    m_quotaMessage = toolkit::tr(QStringLiteral("err_quota_exceeded"),
                                                 {{QStringLiteral("max"), QString::number(max)}});
                }
            }
        }
    } catch (const std::exception& error) {
        qDebug() << "خطأ في فحص الرصيد: " << error.what();
    }
    if (!self)
        co_return;
    m_isCheckingQuota = false;
    showBody();
}

void CreateWorkoutScreen::saveDraft() {
    if (m_restoring)
        return;
    DraftContent draft;
    draft.duration = m_duration->text();
    draft.trainingDays = m_trainingDays->text();
    draft.restDays = m_restDays->text();
    draft.dayTitles = m_dayTitles;
    OrderedDays<QList<WorkoutExercise>> days;
    for (const auto& [index, day] : m_days.entries())
        days[index] = exercisesOf(day);
    draft.daysData = days;
    auto& preferences = Preferences::instance();
    if (!preferences.setString(draftKey(m_playerId), QString::fromUtf8(encodeDraft(draft))))
        qDebug() << "Draft Save Error: " << preferences.lastError();
}

void CreateWorkoutScreen::clearDraft() {
    Preferences::instance().remove(draftKey(m_playerId));
}

QCoro::Task<> CreateWorkoutScreen::checkAndLoadDraft() {
    const auto stored = Preferences::instance().getString(draftKey(m_playerId));
    if (!stored || stored->isEmpty())
        co_return;
    QPointer<CreateWorkoutScreen> self(this);
    QString error;
    const auto draft = decodeDraft(stored->toUtf8(), &error);
    if (!draft) {
        // A draft that cannot be read is offered for discarding only; nothing of it is applied.
        qDebug() << "Draft Restore Error: " << error;
        const QString text = toolkit::tr(QStringLiteral("draft_corrupt_desc"));
        const QString keepKey = QStringLiteral("btn_cancel");
        const QString dropKey = QStringLiteral("btn_delete_start_new");
        const bool keep = co_await askDraft(this, text, keepKey, dropKey, m_scale);
        if (self && !keep)
            clearDraft();
        co_return;
    }
    const QString text = toolkit::tr(QStringLiteral("draft_workout_desc"));
    const QString restoreKey = QStringLiteral("btn_restore_draft");
    const QString dropKey = QStringLiteral("btn_delete_start_new");
    const bool restore = co_await askDraft(this, text, restoreKey, dropKey, m_scale);
    if (!self)
        co_return;
    if (!restore) {
        clearDraft();
        co_return;
    }
    m_restoring = true;
    setFieldsQuietly(draft->duration, draft->trainingDays, draft->restDays);
    if (draft->dayTitles) {
        for (const auto& [index, title] : draft->dayTitles->entries())
            m_dayTitles[index] = title;
        m_dayTitle->setText(m_dayTitles.value(m_currentDay));
    }
    if (draft->daysData) {
        for (const auto& [index, exercises] : draft->daysData->entries()) {
            DayEntries day;
            for (const auto& exercise : exercises)
                day << BuilderEntry{m_nextUid++, exercise};
            m_days[index] = day;
        }
    }
    m_restoring = false;
    rebuildTabs();
    rebuildList();
    saveDraft();
}

void CreateWorkoutScreen::setFieldsQuietly(const QString& duration, const QString& training,
                                           const QString& rest) {
    m_duration->setText(duration);
    m_trainingDays->setText(training);
    m_restDays->setText(rest);
}

void CreateWorkoutScreen::fillFrom(const ProgramCopy& copy) {
    // The copy was read whole before this: the builder changes in one step or not at all.
    m_restoring = true;
    m_days.clear();
    m_dayTitles.clear();
    clearTicks();
    setFieldsQuietly(copy.duration, copy.trainingDays, copy.restDays);
    for (const auto& [index, title] : copy.dayTitles.entries())
        m_dayTitles[index] = title;
    for (const auto& [index, exercises] : copy.days.entries()) {
        DayEntries day;
        for (const auto& exercise : exercises)
            day << BuilderEntry{m_nextUid++, exercise};
        m_days[index] = day;
    }
    m_currentDay = 0;
    m_dayTitle->setText(m_dayTitles.value(0));
    m_restoring = false;
    rebuildTabs();
    rebuildList();
}

QCoro::Task<> CreateWorkoutScreen::copyProgramFromId(QString programId) {
    QPointer<CreateWorkoutScreen> self(this);
    m_isLoading = true;
    updateButtons();
    const QString untitled = toolkit::tr(QStringLiteral("default_exercise_title"));
    try {
        const auto copy = co_await loadProgramCopy(programId, untitled);
        if (self && copy) {
            fillFrom(*copy);
            saveDraft();
            message(this, toolkit::tr(QStringLiteral("msg_workout_cloned_success")),
                    toolkit::MessageKind::Success);
        }
    } catch (const std::exception& error) {
        qDebug() << "Copy Error: " << error.what();
        if (self)
            message(this, toolkit::tr(QStringLiteral("err_copy_failed")), toolkit::MessageKind::Error);
    }
    if (!self)
        co_return;
    m_isLoading = false;
    updateButtons();
}

QCoro::Task<> CreateWorkoutScreen::copyLastProgram() {
    if (m_isLoading)
        co_return;
    QPointer<CreateWorkoutScreen> self(this);
    m_isLoading = true;
    updateButtons();
    const QString untitled = toolkit::tr(QStringLiteral("default_exercise_title"));
    const QString playerId = m_playerId;
    try {
        const auto copy = co_await loadLastProgramCopy(playerId, untitled);
        if (self) {
            if (!copy) {
                message(this, toolkit::tr(QStringLiteral("err_no_prev_course")));
            } else {
                fillFrom(*copy);
                saveDraft();
                message(this, toolkit::tr(QStringLiteral("msg_copy_success")), toolkit::MessageKind::Success);
            }
        }
    } catch (const std::exception& error) {
        qDebug() << "Copy Error: " << error.what();
        if (self)
            message(this, toolkit::tr(QStringLiteral("err_copy_failed")), toolkit::MessageKind::Error);
    }
    if (!self)
        co_return;
    m_isLoading = false;
    updateButtons();
}

void CreateWorkoutScreen::selectDay(int index) {
    m_currentDay = index;
    // Ticks name entries of the day shown; a switch of day ends the selection.
    clearTicks();
    m_dayTitle->setText(m_dayTitles.value(index));
    rebuildTabs();
    rebuildList();
}

void CreateWorkoutScreen::clearTicks() {
    m_selected.clear();
}

void CreateWorkoutScreen::toggleSelection() {
    m_isSelectionMode = !m_isSelectionMode;
    clearTicks();
    rebuildList();
}

void CreateWorkoutScreen::setTicked(quint64 uid, bool ticked) {
    m_selected.removeAll(uid);
    if (ticked && positionOf(uid) >= 0)
        m_selected << uid;
    rebuildList();
}

void CreateWorkoutScreen::groupSelection(const QString& type) {
    const qint64 id = newGroupId(toolkit::Clock::now().toMSecsSinceEpoch(), m_lastGroupId, m_days);
    if (!applyGrouping(currentList(), m_selected, type, id))
        return;
    m_lastGroupId = id;
    m_isSelectionMode = false;
    clearTicks();
    rebuildList();
    saveDraft();
}

void CreateWorkoutScreen::ungroupExercise(qint64 groupId) {
    if (ungroup(currentList(), groupId)) {
        rebuildList();
        saveDraft();
    }
}

void CreateWorkoutScreen::deleteExercise(int position) {
    DayEntries& day = currentList();
    if (position < 0 || position >= day.size())
        return;
    day.removeAt(position);
    clearTicks();
    rebuildList();
    saveDraft();
}

void CreateWorkoutScreen::addExercises(const QList<PickedExercise>& picked) {
    if (picked.isEmpty())
        return;
    DayEntries& day = currentList();
    for (const auto& exercise : picked) {
        day << BuilderEntry{m_nextUid++, WorkoutExercise(exercise.name, exercise.id, {"15", "12", "10", "8"},
                                                         QString(), QStringLiteral("normal"))};
    }
    rebuildList();
    saveDraft();
}

QCoro::Task<std::optional<QList<PickedExercise>>> CreateWorkoutScreen::openPickerSheet(QString title,
                                                                                       bool multi) {
    QPointer<CreateWorkoutScreen> self(this);
    auto* dialog = new toolkit::OverlayDialog(this, m_scale);
    dialog->setObjectName(QStringLiteral("exercisePickerDialog"));
    dialog->card()->setMinimumHeight(static_cast<int>(window()->height() * 0.85));
    auto* heading = boldLabel(dialog, kit::px(18, m_scale));
    heading->setText(title);
    kit::setTextColor(heading, kit::blue(800));
    dialog->cardLayout()->addWidget(heading);
    auto* sheet = new SelectExerciseSheet(multi, dialog);
    sheet->setMinimumHeight(static_cast<int>(window()->height() * 0.6));
    dialog->cardLayout()->addWidget(sheet, 1);
    std::optional<QList<PickedExercise>> result;
    connect(sheet, &SelectExerciseSheet::chosen, dialog,
            [dialog, &result](const QList<PickedExercise>& chosen) {
                result = chosen;
                dialog->accept();
            });
    QPointer<toolkit::OverlayDialog> guard(dialog);
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    if (!self)
        co_return std::nullopt;
    co_return result;
}

QCoro::Task<> CreateWorkoutScreen::openMultiSelectSheet() {
    QPointer<CreateWorkoutScreen> self(this);
    const QString title = toolkit::tr(QStringLiteral("title_select_exercise"));
    const auto picked = co_await openPickerSheet(title, true);
    if (self && picked)
        addExercises(*picked);
}

QCoro::Task<std::optional<PickedExercise>> CreateWorkoutScreen::pickExerciseFromSheet(QString title) {
    const auto picked = co_await openPickerSheet(title, false);
    if (!picked || picked->isEmpty())
        co_return std::nullopt;
    const PickedExercise first = picked->first();
    co_return first;
}

QCoro::Task<std::optional<ExerciseSetResult>> CreateWorkoutScreen::openSetDialog(QString name, QString type,
                                                                                 QStringList reps,
                                                                                 QString notes) {
    auto* dialog = new ExerciseSetDialog(this, name, type, reps, notes, m_scale);
    QPointer<ExerciseSetDialog> guard(dialog);
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    std::optional<ExerciseSetResult> answer;
    if (guard) {
        answer = guard->answer();
        guard->deleteLater();
    }
    co_return answer;
}

QCoro::Task<> CreateWorkoutScreen::editExercise(quint64 uid) {
    QPointer<CreateWorkoutScreen> self(this);
    const int position = positionOf(uid);
    if (position < 0)
        co_return;
    const WorkoutExercise entry = currentList()[position].exercise;
    const auto answer = co_await openSetDialog(entry.exerciseName, entry.type, entry.repsPerSet, entry.notes);
    if (!self || !answer)
        co_return;
    const int now = positionOf(uid);
    if (now < 0)
        co_return;
    WorkoutExercise& target = currentList()[now].exercise;
    target.repsPerSet = answer->repsPerSet;
    target.notes = answer->notes;
    target.type = answer->type;
    rebuildList();
    saveDraft();
}

QCoro::Task<> CreateWorkoutScreen::replaceExercise(quint64 uid) {
    QPointer<CreateWorkoutScreen> self(this);
    const QString title = toolkit::tr(QStringLiteral("title_select_alt_exercise"));
    const auto chosen = co_await pickExerciseFromSheet(title);
    if (!self || !chosen || positionOf(uid) < 0)
        co_return;
    const QString oldType = currentList()[positionOf(uid)].exercise.type;
    const QString name = chosen->name;
    const QStringList noReps;
    const QString noNotes;
    const auto answer = co_await openSetDialog(name, oldType, noReps, noNotes);
    if (!self || !answer)
        co_return;
    const int position = positionOf(uid);
    if (position < 0)
        co_return;
    WorkoutExercise& target = currentList()[position].exercise;
    target = WorkoutExercise(chosen->name, chosen->id, answer->repsPerSet, answer->notes,
                             answer->type.isEmpty() ? oldType : answer->type, target.superSetId);
    rebuildList();
    saveDraft();
}

QCoro::Task<> CreateWorkoutScreen::showGroupTypeSelector() {
    QPointer<CreateWorkoutScreen> self(this);
    auto* dialog = new toolkit::OverlayDialog(this, m_scale);
    dialog->setObjectName(QStringLiteral("groupTypeDialog"));
    auto* heading = boldLabel(dialog, kit::px(18, m_scale));
    heading->setText(toolkit::tr(QStringLiteral("title_select_link_type")));
    dialog->cardLayout()->addWidget(heading);
    auto* row = new QHBoxLayout;
    QString chosen;
    for (const auto& type : groupTypeKeys()) {
        auto* button = new QPushButton(toolkit::tr(setTypeLabelKey(type)), dialog);
        button->setObjectName(QStringLiteral("groupType_") + type);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1; "
                                             "border-radius: %3px; padding: %4px %5px; }")
                                  .arg(kit::css(kit::red(700)), kit::css(kit::red(50)))
                                  .arg(kit::radiusSmall(m_scale))
                                  .arg(kit::space(2, m_scale))
                                  .arg(kit::space(3, m_scale)));
        connect(button, &QPushButton::clicked, dialog, [dialog, type, &chosen] {
            chosen = type;
            dialog->accept();
        });
        row->addWidget(button);
    }
    dialog->cardLayout()->addLayout(row);
    QPointer<toolkit::OverlayDialog> guard(dialog);
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    if (self && !chosen.isEmpty())
        groupSelection(chosen);
}

QCoro::Task<> CreateWorkoutScreen::goToPreview() {
    if (m_isLoading)
        co_return;
    if (m_isQuotaBlocked) {
        message(this, toolkit::tr(QStringLiteral("err_balance_expired")));
        co_return;
    }
    const CourseNumbers course = numbers();
    for (int i = 0; i < course.trainingDays; ++i) {
        const DayEntries* day = m_days.find(i);
        if (day == nullptr || day->isEmpty()) {
            message(this, toolkit::tr(QStringLiteral("err_empty_day"), {{QStringLiteral("day"), i + 1}}));
            co_return;
        }
    }
    QPointer<CreateWorkoutScreen> self(this);
    m_isLoading = true;
    updateButtons();
    try {
        const auto user = cloud::Auth::instance().currentUser();
        if (!user) {
            m_isLoading = false;
            updateButtons();
            co_return;
        }
        const auto userRef = cloud::Store::instance().collection("users").doc(user->uid.toStdString());
        const cloud::DocumentSnapshot staff = co_await userRef.get();
        if (!self)
            co_return;
        const QString tenantId =
            staff.exists ? models::DocumentReader("users", staff.data).text("tenantId") : QString();
        OrderedDays<QList<WorkoutExercise>> days;
        for (const auto& [index, day] : m_days.entries())
            days[index] = exercisesOf(day);
        auto* preview = new ProgramPreviewScreen(QStringLiteral("default_program_title"), m_playerId,
                                                 tenantId, course.duration, course.trainingDays,
                                                 course.restDays, m_startDate, days, m_dayTitles);
        auto* navigator = toolkit::Navigator::of(this);
        QPointer<toolkit::Navigator> navigatorGuard(navigator);
        navigator->push(preview);
        // Wait for the preview to leave the navigator, whichever way it goes.
        for (;;) {
            const auto popped = co_await qCoro(navigator, &toolkit::Navigator::popped);
            if (!navigatorGuard || std::get<0>(popped) == preview)
                break;
        }
        // However the preview closed, the draft goes and the quota is checked again.
        clearDraft();
        if (self)
            checkQuota();
    } catch (const std::exception& error) {
        if (self)
            message(this,
                    toolkit::tr(QStringLiteral("error_prefix")).trimmed() + QLatin1Char(' ') +
                        QString::fromUtf8(error.what()),
                    toolkit::MessageKind::Error);
    }
    if (!self)
        co_return;
    m_isLoading = false;
    updateButtons();
}

void CreateWorkoutScreen::updateEndDate() {
    const QDateTime end = m_startDate.addSecs(qint64{numbers().duration} * 24 * 3600);
    m_endDate->setText(QStringLiteral("📅  ") + toolkit::tr(QStringLiteral("msg_course_ends_at")) +
                       QLatin1Char(' ') + end.toString(QStringLiteral("yyyy-MM-dd")));
}

void CreateWorkoutScreen::updateButtons() {
    m_copyButton->setEnabled(!m_isLoading);
    m_preview->setEnabled(!m_isLoading);
    m_preview->setText(m_isLoading ? QStringLiteral("…")
                                   : toolkit::tr(QStringLiteral("btn_preview_program")));
}

void CreateWorkoutScreen::rebuildTabs() {
    auto* row = static_cast<QHBoxLayout*>(m_tabs->layout());
    while (auto* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int count = numbers().trainingDays;
    for (int i = 0; i < count; ++i) {
        auto* chip = new QPushButton(
            toolkit::tr(QStringLiteral("day_label")) + QLatin1Char(' ') + QString::number(i + 1), m_tabs);
        chip->setObjectName(QStringLiteral("dayTab%1").arg(i + 1));
        chip->setCheckable(true);
        chip->setChecked(i == m_currentDay);
        chip->setStyleSheet(i == m_currentDay ? kit::filledButtonStyle(kit::orange(800), m_scale)
                                              : kit::tonalButtonStyle(kit::grey(700), m_scale));
        connect(chip, &QPushButton::clicked, this, [this, i] { selectDay(i); });
        row->addWidget(chip);
    }
    row->addStretch();
}

void CreateWorkoutScreen::rebuildList() {
    auto* column = static_cast<QVBoxLayout*>(m_list->layout());
    while (auto* item = column->takeAt(0))
        delete item;
    // Later, not now: the button whose press rebuilds the list is among them.
    for (auto* widget : m_list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    const DayEntries* day = m_days.find(m_currentDay);
    const bool empty = day == nullptr || day->isEmpty();
    m_listScroll->setVisible(!empty);
    m_addFirst->setVisible(empty);
    m_selectionBar->setVisible(m_isSelectionMode);
    m_selectionText->setText(toolkit::tr(QStringLiteral("msg_exercises_selected"),
                                         {{QStringLiteral("count"), m_selected.size()}}));
    m_confirmLink->setEnabled(m_selected.size() >= 2);
    if (empty)
        return;
    const QList<WorkoutExercise> exercises = exercisesOf(*day);
    for (const auto& block : exerciseBlocks(exercises)) {
        const WorkoutExercise& first = exercises[block.start];
        const QColor colour = setTypeColor(first.type);
        auto* card = new QFrame(m_list);
        card->setObjectName(QStringLiteral("builderBlock"));
        card->setStyleSheet(
            QStringLiteral(
                "QFrame#builderBlock { background: %1; border: %2px solid %3; border-radius: %4px; }")
                .arg(kit::css(kit::white()))
                .arg(qMax(1, kit::px(1.5, m_scale)))
                .arg(kit::css(colour))
                .arg(kit::radiusMedium(m_scale)));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setSpacing(kit::space(1, m_scale));
        if (!isNormalSetType(first.type)) {
            auto* header = new QLabel(QStringLiteral("≡  ") + toolkit::tr(setTypeLabelKey(first.type)), card);
            header->setObjectName(QStringLiteral("builderBlockHeader"));
            header->setStyleSheet(
                QStringLiteral("background: %1; color: %2; font-weight: bold; padding: %3px; border: none;")
                    .arg(kit::css(colour, 0.1), kit::css(colour))
                    .arg(kit::space(1, m_scale)));
            cardColumn->addWidget(header);
        }
        for (int i = block.start; i < block.start + block.count; ++i) {
            const BuilderEntry& entry = (*day)[i];
            const WorkoutExercise& exercise = entry.exercise;
            const quint64 uid = entry.uid;
            auto* row = new QWidget(card);
            row->setObjectName(QStringLiteral("entryRow%1").arg(i + 1));
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            if (m_isSelectionMode) {
                auto* tick = new QCheckBox(row);
                tick->setObjectName(QStringLiteral("entryTick%1").arg(i + 1));
                tick->setChecked(m_selected.contains(uid));
                connect(tick, &QCheckBox::toggled, this, [this, uid](bool on) { setTicked(uid, on); });
                rowLayout->addWidget(tick);
            } else {
                auto* number = new QLabel(QString::number(i + 1), row);
                number->setAlignment(Qt::AlignCenter);
                number->setFixedSize(kit::px(26, m_scale), kit::px(26, m_scale));
                number->setStyleSheet(
                    QStringLiteral("background: %1; color: %2; border-radius: %3px; border: none;")
                        .arg(kit::css(colour), kit::css(kit::white()))
                        .arg(kit::px(13, m_scale)));
                rowLayout->addWidget(number);
            }
            auto* texts = new QVBoxLayout;
            auto* name = boldLabel(row, kit::px(15, m_scale));
            name->setText(exercise.exerciseName);
            alignReadingStart(name);
            name->setStyleSheet(QStringLiteral("border: none;"));
            texts->addWidget(name);
            auto* chip = new QLabel(QString::number(exercise.repsPerSet.size()) +
                                        QStringLiteral(" Sets  |  ") + joinedReps(exercise.repsPerSet),
                                    row);
            chip->setObjectName(QStringLiteral("entrySets"));
            kit::makeChip(chip, kit::grey(700), m_scale);
            texts->addWidget(chip, 0, Qt::AlignLeading);
            if (!exercise.notes.isEmpty()) {
                auto* notes = new QLabel(
                    QStringLiteral("🗒 ") + exercise.notes.section(QLatin1Char('\n'), 0, 0), row);
                notes->setStyleSheet(QStringLiteral("border: none;"));
                kit::setTextColor(notes, kit::grey(600));
                texts->addWidget(notes);
            }
            rowLayout->addLayout(texts, 1);
            auto tool = [&](const char* objectName, const QString& glyph, const QColor& ink,
                            const char* tip) {
                auto* button = new QToolButton(row);
                button->setObjectName(QString::fromLatin1(objectName) + QString::number(i + 1));
                button->setText(glyph);
                button->setToolTip(toolkit::tr(QString::fromLatin1(tip)));
                button->setAutoRaise(true);
                button->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(kit::css(ink)));
                rowLayout->addWidget(button);
                return button;
            };
            if (!m_isSelectionMode) {
                if (exercise.superSetId) {
                    const qint64 group = *exercise.superSetId;
                    connect(tool("unlinkButton", QStringLiteral("⛓"), kit::orange(800), "tooltip_unlink"),
                            &QToolButton::clicked, this, [this, group] { ungroupExercise(group); });
                }
                connect(
                    tool("replaceButton", QStringLiteral("⇄"), kit::green(700), "tooltip_replace_exercise"),
                    &QToolButton::clicked, this, [this, uid] { replaceExercise(uid); });
            }
            connect(tool("editButton", QStringLiteral("✎"), kit::blue(700), "tooltip_edit"),
                    &QToolButton::clicked, this, [this, uid] { editExercise(uid); });
            connect(tool("deleteButton", QStringLiteral("🗑"), kit::red(700), "tooltip_delete"),
                    &QToolButton::clicked, this, [this, uid] { deleteExercise(positionOf(uid)); });
            if (i > block.start) {
                auto* divider = new QFrame(card);
                divider->setFixedHeight(1);
                divider->setStyleSheet(
                    QStringLiteral("background: %1; border: none;").arg(kit::css(kit::grey(200))));
                cardColumn->addWidget(divider);
            }
            cardColumn->addWidget(row);
        }
        column->addWidget(card);
    }
    auto* actions = new QHBoxLayout;
    auto* addMore = new QPushButton(
        QStringLiteral("+  ") + toolkit::tr(QStringLiteral("btn_add_another_exercise")), m_list);
    addMore->setObjectName(QStringLiteral("addAnotherExerciseButton"));
    addMore->setStyleSheet(kit::tonalButtonStyle(kit::blue(700), m_scale));
    connect(addMore, &QPushButton::clicked, this, [this] { openMultiSelectSheet(); });
    actions->addWidget(addMore);
    if (day->size() > 1) {
        auto* toggle = new QPushButton(
            m_isSelectionMode ? QStringLiteral("✕  ") + toolkit::tr(QStringLiteral("btn_cancel_selection"))
                              : QStringLiteral("⛓  ") + toolkit::tr(QStringLiteral("btn_link_superset")),
            m_list);
        toggle->setObjectName(QStringLiteral("selectionToggle"));
        toggle->setStyleSheet(kit::tonalButtonStyle(kit::orange(800), m_scale));
        connect(toggle, &QPushButton::clicked, this, [this] { toggleSelection(); });
        actions->addWidget(toggle);
    }
    column->addLayout(actions);
    column->addStretch();
}

void CreateWorkoutScreen::retranslate() {
    m_bar->setTitle(toolkit::tr(QStringLiteral("create_workout_title")));
    m_blockedHeading->setText(toolkit::tr(QStringLiteral("service_unavailable")));
    m_blockedBack->setText(toolkit::tr(QStringLiteral("btn_back")));
    m_copyButton->setText(QStringLiteral("≡  ") + toolkit::tr(QStringLiteral("btn_copy_last_program")));
    m_durationLabel->setText(toolkit::tr(QStringLiteral("label_duration")));
    m_trainingLabel->setText(toolkit::tr(QStringLiteral("label_training_days")));
    m_restLabel->setText(toolkit::tr(QStringLiteral("label_rest_days")));
    m_dayTitle->setPlaceholderText(QStringLiteral("✎  ") + toolkit::tr(QStringLiteral("day_title_hint")));
    m_confirmLink->setText(toolkit::tr(QStringLiteral("btn_confirm_link")));
    m_addFirst->setText(QStringLiteral("+  ") + toolkit::tr(QStringLiteral("btn_add_exercises")));
    updateEndDate();
    updateButtons();
    rebuildTabs();
    rebuildList();
}

void CreateWorkoutScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

void CreateWorkoutScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double scale = ScaleContext::forWidth(event->size().width()).scale;
    if (qAbs(scale - m_scale) > 0.01) {
        m_scale = scale;
        m_bar->applyScale(m_scale);
        rebuildTabs();
        rebuildList();
    }
}

}  // namespace torvel::training
