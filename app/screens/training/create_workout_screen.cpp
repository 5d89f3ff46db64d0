/*
 * Runs the workout program builder for one player. It checks the club's workout quota, offers to
 * restore a stored draft or copies an earlier program, and lets the coach fill days with
 * exercises, link them into groups and open the preview. State lives in m_days (entries per day,
 * each with a uid), m_dayTitles and the three number fields; each change calls saveDraft, which
 * stores it in preferences under the player's draft key unless m_restoring is set. Asynchronous
 * steps hold a QPointer to the screen and stop once it is gone, while m_isLoading keeps copies and
 * the preview from overlapping.
 */
#include "app/screens/training/create_workout_screen.h"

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
#include <memory>
#include <utility>

#include "app/models/document_reader.h"
#include "app/screens/training/add_exercise_screen.h"
#include "app/screens/training/builder_parts.h"
#include "app/screens/training/exercise_set_dialog.h"
#include "app/screens/training/program_preview_screen.h"
#include "app/screens/training/select_exercise_sheet.h"
#include "app/screens/training/training_widgets.h"
#include "app/services/quota_rules.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/date_text.h"
#include "app/utils/dialog_answer.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/shown_text.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;
using builder::askDraft;
using builder::boldLabel;
using platform::plugins::Preferences;

namespace {

// Shows a warning unless another kind is given, anchored to the widget the message comes from.
void showMessage(const QWidget* from, const QString& text,
                 toolkit::MessageKind kind = toolkit::MessageKind::Warning) {
    toolkit::MessageBar::show(from, kind, text);
}

}  // namespace

// The start date is taken once, at construction; the end date and the preview both count from it.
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
    // showBody depends on this page order: 0 is the spinner, 1 the quota-blocked page and 2 the
    // editor.
    m_pages->addWidget(buildBusySpinner(m_pages, m_scale));

    auto* blocked = new QWidget(m_pages);
    blocked->setObjectName(QStringLiteral("quotaBlockedPage"));
    auto* blockedColumn = new QVBoxLayout(blocked);
    blockedColumn->addStretch();
    auto* lock = new QLabel(blocked);
    lock->setObjectName(QStringLiteral("quotaLock"));
    lock->setAlignment(Qt::AlignCenter);
    lock->setPixmap(kit::lineGlyph(kit::LineGlyph::Lock, kit::red(300), kit::px(64, m_scale), 2.0));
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

    // The editor keeps a form's width on wide windows, centred.
    auto* editorPage = new QWidget(m_pages);
    auto* editorRow = new QHBoxLayout(editorPage);
    editorRow->setContentsMargins(0, 0, 0, 0);
    m_editor = new QWidget(editorPage);
    m_editor->setObjectName(QStringLiteral("builderEditor"));
    m_editor->setMaximumWidth(kit::px(kFormWidth, m_scale));
    buildEditor(m_editor);
    editorRow->addStretch(0);
    editorRow->addWidget(m_editor, 1);
    editorRow->addStretch(0);
    m_pages->addWidget(editorPage);

    // Every change of the four fields, typed or set here, stores the draft.
    for (auto* field : {m_duration, m_trainingDays, m_restDays, m_dayTitle})
        connect(field, &QLineEdit::textChanged, this, [this] { saveDraft(); });
    // The end date, tabs and capped note follow the fields on every text change. These connections
    // are made after buildEditor set the starting values, so retranslate handles those values
    // instead.
    connect(m_duration, &QLineEdit::textChanged, this, [this] { updateEndDate(); });
    connect(m_trainingDays, &QLineEdit::textChanged, this, [this] {
        rebuildTabs();
        updateCappedNote();
    });
    // textEdited fires only for typing, not for setText, so showing a stored title on a day switch
    // does not write it into another day.
    connect(m_dayTitle, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_dayTitles[m_currentDay] = text;
        saveDraft();
    });

    // retranslate fills in the texts and also draws the end date, buttons, capped note, tabs and
    // list for the first time.
    retranslate();
    showBody();
    // The quota check and the draft or copy step both start here without being awaited; each goes
    // on running after the constructor returns.
    checkQuota();
    if (m_sourceProgramId)
        copyProgramFromId(*m_sourceProgramId);
    else
        checkAndLoadDraft();
}

// Re-reads the three fields on every call; the parsed values are not cached anywhere.
CourseNumbers CreateWorkoutScreen::numbers() const {
    return readCourseNumbers(m_duration->text(), m_trainingDays->text(), m_restDays->text());
}

// Used by the steps that change the current day's list; steps that only read, such as positionOf,
// go through m_days.find instead.
DayEntries& CreateWorkoutScreen::currentList() {
    return m_days[m_currentDay];
}

// Returns the index of the entry with this uid in the current day, or -1 when the day has no list
// or no entry carries the uid. Uids come from m_nextUid and stay fixed while positions shift.
int CreateWorkoutScreen::positionOf(quint64 uid) const {
    const DayEntries* day = m_days.find(m_currentDay);
    if (day == nullptr)
        return -1;
    for (int i = 0; i < day->size(); ++i)
        if ((*day)[i].uid == uid)
            return i;
    return -1;
}

// The flags are tested in order, so a running check wins over a known block and the spinner shows.
void CreateWorkoutScreen::showBody() {
    if (m_isCheckingQuota)
        m_pages->setCurrentIndex(0);
    else if (m_isQuotaBlocked)
        m_pages->setCurrentIndex(1);
    else
        m_pages->setCurrentIndex(2);
    m_blockedText->setText(m_quotaMessage);
}

// Works out whether the club may create another workout. The user's document gives tenantId, and
// the tenant's document gives maxWorkouts and usedWorkouts, which default to 100 and 0. Creation
// is blocked when used >= max: with max 100 and used 100 it blocks and the message names 100; with
// used 99 it clears the block.
QCoro::Task<> CreateWorkoutScreen::checkQuota() {
    QPointer<CreateWorkoutScreen> self(this);
    // The spinner shows only when no message is held, so a recheck after an earlier block keeps
    // the blocked page in view.
    if (m_quotaMessage.isEmpty()) {
        m_isCheckingQuota = true;
        showBody();
    }
    const auto user = cloud::Auth::instance().currentUser();
    // Without a signed-in user the check ends and the block flags stay as they were.
    if (!user) {
        m_isCheckingQuota = false;
        showBody();
        co_return;
    }
    try {
        const auto userRef = cloud::Store::instance().collection("users").doc(user->uid.toStdString());
        const cloud::DocumentSnapshot staff = co_await userRef.get();
        // After each await the screen may have been closed; the QPointer is then null and the
        // coroutine stops before touching members.
        if (!self)
            co_return;
        const QString tenantId =
            staff.exists ? models::DocumentReader("users", staff.data).text("tenantId") : QString();
        // A missing user document, or one without a tenantId, blocks creation.
        if (tenantId.isEmpty()) {
            m_isQuotaBlocked = true;
            m_quotaMessage = toolkit::tr(QStringLiteral("err_no_club_data"));
        } else {
            const auto tenantRef = cloud::Store::instance().collection("tenants").doc(tenantId.toStdString());
            const cloud::DocumentSnapshot tenant = co_await tenantRef.get();
            if (!self)
                co_return;
            // A missing tenant document leaves the previous block state and message unchanged.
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
        // A failed read is only logged; the flags stay as they were and the check still ends
        // below.
        qDebug() << "خطأ في فحص الرصيد: " << error.what();
    }
    if (!self)
        co_return;
    m_isCheckingQuota = false;
    showBody();
}

// Writes the whole builder as one encoded draft under the player's key, replacing the previous
// draft. It returns at once while m_restoring is set, because filling the fields from code fires
// the textChanged connections that lead here.
void CreateWorkoutScreen::saveDraft() {
    if (m_restoring)
        return;
    DraftContent draft;
    draft.duration = m_duration->text();
    draft.trainingDays = m_trainingDays->text();
    draft.restDays = m_restDays->text();
    draft.dayTitles = m_dayTitles;
    OrderedDays<QList<WorkoutExercise>> days;
    // Only the exercises are stored for each day, without their uids; a restore hands out fresh
    // ones.
    for (const auto& [index, day] : m_days.entries())
        days[index] = exercisesOf(day);
    draft.daysData = days;
    auto& preferences = Preferences::instance();
    if (!preferences.setString(draftKey(m_playerId), QString::fromUtf8(encodeDraft(draft))))
        qDebug() << "Draft Save Error: " << preferences.lastError();
}

// Removes the stored draft only; the builder's content stays on screen.
void CreateWorkoutScreen::clearDraft() {
    Preferences::instance().remove(draftKey(m_playerId));
}

// Offers the stored draft when the screen opens. An absent or empty value does nothing, an
// unreadable one can only be kept or deleted, and a readable one is restored or deleted as the
// coach answers.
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
        // keep is the cancel answer: the unreadable draft then stays stored as it was.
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
    // Restoring merges into the current state: the days and titles the draft holds replace those
    // indices, and the others stay.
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
    // One save after m_restoring is cleared stores the restored state, since the field changes
    // above were not saved.
    saveDraft();
}

// Despite its name, this fires textChanged for each field. Callers set m_restoring first so no
// draft is saved, while the end date and tabs still follow the new values.
void CreateWorkoutScreen::setFieldsQuietly(const QString& duration, const QString& training,
                                           const QString& rest) {
    m_duration->setText(duration);
    m_trainingDays->setText(training);
    m_restDays->setText(rest);
}

// Replaces the builder's content with a copied program: days, titles and ticks are cleared before
// filling, and the view returns to day 0.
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
    // m_isLoading disables the copy button and marks the preview busy until the load ends.
    m_isLoading = true;
    updateButtons();
    const QString untitled = toolkit::tr(QStringLiteral("default_exercise_title"));
    try {
        const auto copy = co_await loadProgramCopy(programId, untitled);
        // A null copy leaves the builder as it was, with no message.
        if (self && copy) {
            fillFrom(*copy);
            saveDraft();
            showMessage(this, toolkit::tr(QStringLiteral("msg_workout_cloned_success")),
                        toolkit::MessageKind::Success);
        }
    } catch (const std::exception& error) {
        qDebug() << "Copy Error: " << error.what();
        if (self)
            showMessage(this, toolkit::tr(QStringLiteral("err_copy_failed")), toolkit::MessageKind::Error);
    }
    if (!self)
        co_return;
    m_isLoading = false;
    updateButtons();
}

// Copies the player's most recent program into the builder. A press while another load runs is
// ignored, and a null copy reports that there is no earlier course.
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
                showMessage(this, toolkit::tr(QStringLiteral("err_no_prev_course")));
            } else {
                fillFrom(*copy);
                saveDraft();
                showMessage(this, toolkit::tr(QStringLiteral("msg_copy_success")),
                            toolkit::MessageKind::Success);
            }
        }
    } catch (const std::exception& error) {
        qDebug() << "Copy Error: " << error.what();
        if (self)
            showMessage(this, toolkit::tr(QStringLiteral("err_copy_failed")), toolkit::MessageKind::Error);
    }
    if (!self)
        co_return;
    m_isLoading = false;
    updateButtons();
}

// The new day's stored title is shown, or an empty field when the day has none.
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

// removeAll first keeps each uid at most once, and a uid whose entry has left the day is never
// added back. The rebuild then redraws the count and the confirm button's state.
void CreateWorkoutScreen::setTicked(quint64 uid, bool ticked) {
    m_selected.removeAll(uid);
    if (ticked && positionOf(uid) >= 0)
        m_selected << uid;
    rebuildList();
}

// Links the ticked entries with a new group id and the chosen type. When applyGrouping refuses,
// selection mode and ticks stay so the coach can change them; on success the id is remembered in
// m_lastGroupId, which is passed to newGroupId the next time.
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

// Positions come from positionOf at press time, so an entry that is already gone gives -1 and
// fails the bounds check.
void CreateWorkoutScreen::deleteExercise(int position) {
    DayEntries& day = currentList();
    if (position < 0 || position >= day.size())
        return;
    day.removeAt(position);
    // Ticks are cleared because the deleted entry may have been ticked.
    clearTicks();
    rebuildList();
    saveDraft();
}

void CreateWorkoutScreen::addExercises(const QList<PickedExercise>& picked) {
    if (picked.isEmpty())
        return;
    DayEntries& day = currentList();
    for (const auto& exercise : picked) {
        // Each picked exercise is appended with four default sets of 15, 12, 10 and 8 reps, no
        // notes and the normal type; every entry gets its own uid, even when the same exercise is
        // picked twice.
        day << BuilderEntry{m_nextUid++, WorkoutExercise(exercise.name, exercise.id, {"15", "12", "10", "8"},
                                                         QString(), QStringLiteral("normal"))};
    }
    rebuildList();
    saveDraft();
}

// Shows the exercise picker in an overlay and returns the chosen list, or nothing when it is
// closed or the coach asks for a new exercise. The card is at least 85% of the window's height and
// the sheet at least 60%: in an 800 pixel window, that is 680 and 480.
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
    // result and wantsNew live in this coroutine's frame, which stays alive across the await
    // below, so the handlers can write to them by reference.
    connect(sheet, &SelectExerciseSheet::chosen, dialog,
            [dialog, &result](const QList<PickedExercise>& chosen) {
                result = chosen;
                dialog->accept();
            });
    // Always a way out, and a way to a new exercise (the only way on when the library is empty): the
    // picker closes and the exercise's form opens; back in the builder, the picker lists it.
    bool wantsNew = false;
    auto* newExercise =
        new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("new_exercise_btn"))), dialog);
    newExercise->setObjectName(QStringLiteral("pickerNewExerciseButton"));
    toolkit::Theme::setVariant(newExercise, "text");
    connect(newExercise, &QPushButton::clicked, dialog, [dialog, &wantsNew] {
        wantsNew = true;
        dialog->reject();
    });
    auto* close = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_close"))), dialog);
    close->setObjectName(QStringLiteral("pickerCloseButton"));
    toolkit::Theme::setVariant(close, "text");
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    for (auto* button : {newExercise, close}) {
        button->setFont(toolkit::Theme::labelLarge(m_scale));
        button->setCursor(Qt::PointingHandCursor);
    }
    dialog->setButtons({close, newExercise});
    co_await dialogAnswer(dialog, this);
    if (!self)
        co_return std::nullopt;
    // The new exercise's screen is pushed only after the picker has closed, and result is still
    // empty then, so nothing is added to the day.
    if (wantsNew) {
        if (auto* navigator = toolkit::Navigator::of(this))
            navigator->push(new AddExerciseScreen());
    }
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
    // A single-choice pick returns its first item; an empty list counts as no choice.
    if (!picked || picked->isEmpty())
        co_return std::nullopt;
    const PickedExercise first = picked->first();
    co_return first;
}

// Opens the sets dialog for one exercise and returns its answer, or nothing when the screen or the
// dialog no longer exists once the await ends.
QCoro::Task<std::optional<ExerciseSetResult>> CreateWorkoutScreen::openSetDialog(QString name, QString type,
                                                                                 QStringList reps,
                                                                                 QString notes) {
    QPointer<CreateWorkoutScreen> self(this);
    auto* dialog = new ExerciseSetDialog(this, name, type, reps, notes, m_scale);
    // The guard becomes null if the dialog is deleted while open, so answer() is then not called.
    QPointer<ExerciseSetDialog> guard(dialog);
    co_await dialogAnswer(dialog, this);
    if (!self || !guard)
        co_return std::nullopt;
    co_return guard->answer();
}

QCoro::Task<> CreateWorkoutScreen::editExercise(quint64 uid) {
    QPointer<CreateWorkoutScreen> self(this);
    const int position = positionOf(uid);
    if (position < 0)
        co_return;
    // The entry is copied before the await because the list may change while the dialog is open;
    // afterwards the position is looked up again by uid.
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
    // Only the sets, notes and type change; the exercise's name, id and group are kept.
    target.type = answer->type;
    rebuildList();
    saveDraft();
}

// Swaps an entry for another exercise: the coach picks it first, then the sets dialog opens empty
// but with the old type. The replacement keeps the old superSetId, so a linked entry stays in its
// group.
QCoro::Task<> CreateWorkoutScreen::replaceExercise(quint64 uid) {
    QPointer<CreateWorkoutScreen> self(this);
    const QString title = toolkit::tr(QStringLiteral("title_select_alt_exercise"));
    const auto chosen = co_await pickExerciseFromSheet(title);
    // The uid is checked before the second dialog and again after it, because the entry can
    // disappear during either await.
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

// Asks which kind of link to make, with one button per key from groupTypeKeys; closing without a
// choice leaves chosen empty, and nothing is grouped.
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
        auto* button = new QPushButton(kit::shownLabel(toolkit::tr(setTypeLabelKey(type))), dialog);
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
    co_await dialogAnswer(dialog, this);
    if (self && !chosen.isEmpty())
        groupSelection(chosen);
}

// Checks the course before opening the preview: no load running, no quota block, and at least one
// exercise in every training day from 0 to trainingDays - 1. With 3 training days and the second
// one empty, the message names day 2 and nothing opens.
QCoro::Task<> CreateWorkoutScreen::goToPreview() {
    if (m_isLoading)
        co_return;
    if (m_isQuotaBlocked) {
        showMessage(this, toolkit::tr(QStringLiteral("err_balance_expired")));
        co_return;
    }
    const CourseNumbers course = numbers();
    for (int i = 0; i < course.trainingDays; ++i) {
        const DayEntries* day = m_days.find(i);
        if (day == nullptr || day->isEmpty()) {
            showMessage(this, toolkit::tr(QStringLiteral("err_empty_day"), {{QStringLiteral("day"), i + 1}}));
            co_return;
        }
    }
    QPointer<CreateWorkoutScreen> self(this);
    // From here, loading stays on until the preview closes, so the builder's buttons stay busy or
    // disabled underneath it.
    m_isLoading = true;
    updateButtons();
    try {
        const auto user = cloud::Auth::instance().currentUser();
        // Without a signed-in user the press ends quietly, after loading is turned off again.
        if (!user) {
            m_isLoading = false;
            updateButtons();
            co_return;
        }
        const auto userRef = cloud::Store::instance().collection("users").doc(user->uid.toStdString());
        const cloud::DocumentSnapshot staff = co_await userRef.get();
        if (!self)
            co_return;
        // A missing user document or tenantId gives an empty tenant id, which is passed to the
        // preview unchanged.
        const QString tenantId =
            staff.exists ? models::DocumentReader("users", staff.data).text("tenantId") : QString();
        OrderedDays<QList<WorkoutExercise>> days;
        // The preview receives plain exercise lists per day; the uids stay with the builder.
        for (const auto& [index, day] : m_days.entries())
            days[index] = exercisesOf(day);
        auto* preview = new ProgramPreviewScreen(QStringLiteral("default_program_title"), m_playerId,
                                                 tenantId, course.duration, course.trainingDays,
                                                 course.restDays, m_startDate, days, m_dayTitles);
        // However the preview closes (its edit button, or a save that closes the builder with it), the draft
        // goes and, while the builder is still shown, it is usable again and checks the quota anew. This runs
        // as the preview leaves, before a save's second step closes the builder.
        const QString draft = draftKey(m_playerId);
        auto closed = std::make_shared<bool>(false);
        auto onClosed = [self, draft, closed] {
            // Both the popped signal and the destroyed signal can fire for the same preview; the
            // shared flag lets only the first one act.
            if (std::exchange(*closed, true))
                return;
            // The draft is removed through the key copied above, so this works even after the
            // builder itself is gone.
            Preferences::instance().remove(draft);
            if (!self)
                return;
            self->m_isLoading = false;
            self->updateButtons();
            self->checkQuota();
        };
        auto* navigator = toolkit::Navigator::of(this);
        connect(navigator, &toolkit::Navigator::popped, preview, [preview, onClosed](QWidget* screen) {
            if (screen == preview)
                onClosed();
        });
        // A preview removed without a pop (the whole stack replaced) is closed all the same.
        connect(preview, &QObject::destroyed, navigator, onClosed);
        navigator->push(preview);
        // Returning here skips the reset below; onClosed ends the loading instead.
        co_return;
    } catch (const std::exception& error) {
        // A failure shows the translated error prefix followed by refusalText of the error.
        if (self)
            showMessage(
                this,
                toolkit::tr(QStringLiteral("error_prefix")).trimmed() + QLatin1Char(' ') + refusalText(error),
                toolkit::MessageKind::Error);
    }
    if (!self)
        co_return;
    m_isLoading = false;
    updateButtons();
}

void CreateWorkoutScreen::updateEndDate() {
    // The duration in days becomes seconds in 64-bit arithmetic: 30 days add 2,592,000 seconds,
    // and even 25,000 days (2,160,000,000 seconds) does not overflow int.
    const QDateTime end = m_startDate.addSecs(qint64{numbers().duration} * 24 * 3600);
    m_endDate->setText(toolkit::tr(QStringLiteral("msg_course_ends_at")) + QLatin1Char(' ') +
                       isolated(isoDateText(end.date())));
}

void CreateWorkoutScreen::updateButtons() {
    m_copyButton->setEnabled(!m_isLoading);
    // The copy button stays disabled and the preview button busy for as long as m_isLoading holds.
    setButtonBusy(m_preview, m_previewRing, m_isLoading, toolkit::tr(QStringLiteral("btn_preview_program")));
}

void CreateWorkoutScreen::updateCappedNote() {
    // The tabs and the preview take at most the bound; a larger number typed says so.
    const auto typed = parseWholeNumber(m_trainingDays->text());
    // A text that is not a whole number hides the note, as does any number up to kMaxTrainingDays.
    const bool capped = typed && *typed > kMaxTrainingDays;
    m_cappedNote->setText(
        toolkit::tr(QStringLiteral("msg_training_days_capped"), {{QStringLiteral("max"), kMaxTrainingDays}}));
    m_cappedNote->setVisible(capped);
}

// Resets every translated text, then redraws the parts whose texts are built along with them: the
// end date, buttons, capped note, tabs and list.
void CreateWorkoutScreen::retranslate() {
    m_bar->setTitle(toolkit::tr(QStringLiteral("create_workout_title")));
    m_blockedHeading->setText(toolkit::tr(QStringLiteral("service_unavailable")));
    kit::setShownText(m_blockedBack, toolkit::tr(QStringLiteral("btn_back")));
    kit::setShownText(m_copyButton,
                      QStringLiteral("≡  ") + toolkit::tr(QStringLiteral("btn_copy_last_program")));
    m_durationLabel->setText(toolkit::tr(QStringLiteral("label_duration")));
    m_trainingLabel->setText(toolkit::tr(QStringLiteral("label_training_days")));
    m_restLabel->setText(toolkit::tr(QStringLiteral("label_rest_days")));
    m_dayTitle->setPlaceholderText(toolkit::tr(QStringLiteral("day_title_hint")));
    kit::setShownText(m_confirmLink, toolkit::tr(QStringLiteral("btn_confirm_link")));
    kit::setShownText(m_addFirst, QStringLiteral("+  ") + toolkit::tr(QStringLiteral("btn_add_exercises")));
    updateEndDate();
    updateButtons();
    updateCappedNote();
    rebuildTabs();
    rebuildList();
}

void CreateWorkoutScreen::changeEvent(QEvent* event) {
    // While m_bar is still null, the widgets retranslate uses are not built yet, so the event is
    // passed on without retranslating.
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

void CreateWorkoutScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scale follows the new width; changes under 0.01 are ignored, so tiny rounding
    // differences do not rebuild the tabs and list on every resize.
    const double scale = ScaleContext::forWidth(event->size().width()).scale;
    if (qAbs(scale - m_scale) > 0.01) {
        m_scale = scale;
        m_bar->applyScale(m_scale);
        // Only the bar, the editor's maximum width, the tabs and the list take the new scale; the
        // rest of the editor keeps the sizes it was built with.
        m_editor->setMaximumWidth(kit::px(kFormWidth, m_scale));
        rebuildTabs();
        rebuildList();
    }
}

}  // namespace torvel::training

#include "moc_create_workout_screen.cpp"
