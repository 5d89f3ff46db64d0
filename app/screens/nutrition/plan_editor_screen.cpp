/*
 * Runs one plan editor screen, set up by a PlanEditorSetup that gives its object names,
 * translation keys, store collection, plan kind and draft key; the rows and their encoding come
 * from members such as addRow, keptRows, encodeDraft, readDraft and rebuildRows. A stacked widget
 * holds a spinner, a lock page and the scrolling form, and refresh picks one from m_quotaChecking,
 * m_blocked and m_busy in that priority. start launches the quota check and either a plan copy or
 * the draft prompt. Each edit writes the draft to Preferences unless m_filling is set. savePlan
 * validates, finds the coach's gym, commits with the quota, then drops the draft and leaves the
 * screen.
 */
#include "app/screens/nutrition/plan_editor_screen.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/screens/nutrition/draft_dialog.h"
#include "app/screens/nutrition/editor_parts.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/scroll_page.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/opener_bar.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel::nutrition {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

namespace {

constexpr int kErrorMs = 5000;

// What a save attempt says, refusal or outcome: each attempt's word takes the place of the last one's.
void tellSaveOutcome(toolkit::MessageBar* bar, toolkit::MessageKind kind, const QString& text,
                     int durationMs = toolkit::Message::kDefaultDurationMs) {
    // With no message bar in reach the outcome is dropped silently; the save itself is unaffected.
    if (bar == nullptr)
        return;
    toolkit::Message message;
    message.kind = kind;
    message.text = text;
    message.durationMs = durationMs;
    message.topic = QStringLiteral("plan-save");
    bar->showMessage(message);
}

QString latin(const char* text) {
    return QString::fromLatin1(text);
}

}  // namespace

// m_startDate is taken once, when the screen is built: the end-date line and the saved plan's
// start both use it, however long the form stays open.
PlanEditorScreen::PlanEditorScreen(PlanEditorSetup setup, QString playerId, QString playerName,
                                   QWidget* parent)
    : QWidget(parent),
      m_setup(std::move(setup)),
      m_playerId(std::move(playerId)),
      m_playerName(std::move(playerName)),
      m_startDate(toolkit::Clock::now()) {
    const PlanEditorSetup::Names& names = m_setup.names;
    setObjectName(latin(names.screen));
    kit::setPageBackground(this, kit::grey(100));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // No colour of its own: the bar of the page that opened the editor.
    m_bar = new AppBar(QString(), openerBarColor(accent()), true, this);
    m_bar->titleLabel()->setObjectName(latin(names.title));
    layout->addWidget(m_bar);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    m_spinnerPage = new QWidget(m_pages);
    auto* spinnerColumn = new QVBoxLayout(m_spinnerPage);
    spinnerColumn->addWidget(buildBusySpinner(m_spinnerPage, 1.0), 0, Qt::AlignCenter);
    m_pages->addWidget(m_spinnerPage);

    const LockPage lock = makeLockPage(m_pages);
    m_lockPage = lock.page;
    m_lockIcon = lock.icon;
    m_lockTitle = lock.title;
    m_lockText = lock.text;
    m_lockBack = lock.back;
    // Pops only when this screen is the one on top, so a late click cannot close a screen pushed
    // over it.
    connect(m_lockBack, &QPushButton::clicked, this, [this] {
        if (auto* navigator = toolkit::Navigator::of(this); navigator && navigator->currentScreen() == this)
            navigator->pop();
    });
    m_pages->addWidget(m_lockPage);

    const kit::ScrollPage page =
        kit::makeScrollPage(m_pages, latin(names.formHolder), latin(names.form), kit::grey(100));
    m_formPage = page.scroll;
    m_form = page.content;
    kit::capContentWidth(page, kit::kFormWidth);
    m_formColumn = new QVBoxLayout(m_form);
    auto* copyLast = new kit::IconTextButton(m_form);
    copyLast->setTextColor(accent());
    m_copyLast = copyLast;
    m_copyLast->setObjectName(latin(names.copyLast));
    connect(m_copyLast, &QPushButton::clicked, this, [this] { copyPlan(std::nullopt); });
    m_formColumn->addWidget(m_copyLast);

    m_durationBox = new QFrame(m_form);
    m_durationBox->setObjectName(QStringLiteral("durationBox"));
    auto* durationColumn = new QVBoxLayout(m_durationBox);
    m_durationLabel = new QLabel(m_durationBox);
    m_duration = new QLineEdit(QStringLiteral("30"), m_durationBox);
    m_duration->setObjectName(QStringLiteral("durationField"));
    m_duration->setInputMethodHints(Qt::ImhDigitsOnly);
    m_endDate = new QLabel(m_durationBox);
    m_endDate->setObjectName(QStringLiteral("endDateText"));
    m_endDate->setWordWrap(true);
    durationColumn->addWidget(m_durationLabel);
    durationColumn->addWidget(m_duration);
    durationColumn->addWidget(m_endDate);
    m_formColumn->addWidget(m_durationBox);
    // Every keystroke rewrites both the end-date line and the stored draft.
    connect(m_duration, &QLineEdit::textChanged, this, [this] {
        updateEndDate();
        saveDraft();
    });
    // Enter in the duration field goes through submit, which ignores it unless the form page is
    // shown.
    connect(m_duration, &QLineEdit::returnPressed, this, &PlanEditorScreen::submit);

    // The index taken here is where placeRows inserts the rows: after the duration box and before
    // the add button placed next.
    m_rowsIndex = m_formColumn->count();
    m_add = new QPushButton(m_form);
    m_add->setObjectName(latin(names.add));
    // A new row is added, then rowsChanged stores the draft and refreshes the copy button's
    // visibility.
    connect(m_add, &QPushButton::clicked, this, [this] {
        addRow();
        rowsChanged();
    });
    m_formColumn->addWidget(m_add);
    auto* divider = new QFrame(m_form);
    divider->setFrameShape(QFrame::HLine);
    m_formColumn->addWidget(divider);
    m_notesLabel = new QLabel(m_form);
    m_notes = new QPlainTextEdit(m_form);
    m_notes->setObjectName(QStringLiteral("notesField"));
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { saveDraft(); });
    m_formColumn->addWidget(m_notesLabel);
    m_formColumn->addWidget(m_notes);
    // Its tick and label keep together in reading order in either direction.
    m_save = new kit::IconTextButton(m_form);
    m_save->setObjectName(latin(names.save));
    connect(m_save, &QPushButton::clicked, this, [this] { savePlan(); });
    m_formColumn->addWidget(m_save);
    m_formColumn->addStretch(1);
    m_pages->addWidget(m_formPage);

    // Enter in a one-line field saves, as it signs in on the sign-in page; in the many-line fields Enter
    // starts a new line, and Ctrl+Enter saves from anywhere in the form.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        // WidgetWithChildrenShortcut makes Ctrl+Enter fire only while focus is inside this screen.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &PlanEditorScreen::submit);
    }
}

PlanEditorScreen::~PlanEditorScreen() = default;

void PlanEditorScreen::placeRows(QLayout* rows) {
    // Rows go in at m_rowsIndex, between the duration box and the add button; inserting twice at
    // the same index puts the second above the first.
    m_formColumn->insertLayout(m_rowsIndex, rows);
}

void PlanEditorScreen::placeRows(QWidget* rows) {
    m_formColumn->insertWidget(m_rowsIndex, rows);
}

void PlanEditorScreen::submit() {
    // Keyboard saves are ignored while the spinner or the lock page shows.
    if (m_pages->currentWidget() == m_formPage)
        savePlan();
}

void PlanEditorScreen::start(const std::optional<QString>& sourcePlanId) {
    // checkQuota is not awaited, so the quota check and the copy or draft load run side by side;
    // refresh keeps the spinner up while m_quotaChecking is set.
    checkQuota();
    if (sourcePlanId)
        copyPlan(sourcePlanId);
    else
        checkAndLoadDraft();
}

QCoro::Task<> PlanEditorScreen::checkQuota() {
    // The QPointer turns null if the screen is destroyed during a wait, so every step after a
    // co_await checks it before touching members.
    QPointer<PlanEditorScreen> self(this);
    const QString coach = signedInId();
    // With nobody signed in there is no check: the screen still leaves the spinner and stays open.
    if (!coach.isEmpty()) {
        try {
            const QuotaCheck check = co_await checkPlanQuota(m_setup.kind, coach);
            if (!self)
                co_return;
            switch (check.outcome) {
                case QuotaCheck::Outcome::Open:
                    break;
                case QuotaCheck::Outcome::NoGym:
                    m_blocked = true;
                    m_blockKey = QStringLiteral("err_no_club_data");
                    break;
                case QuotaCheck::Outcome::GymMissing:
                    // Every save would fail on the gym's counter: say so now rather than at each save.
                    m_blocked = true;
                    m_blockKey = QStringLiteral("err_gym_missing");
                    break;
                case QuotaCheck::Outcome::QuotaExceeded:
                    m_blocked = true;
                    // The quota key comes from the setup, and the reported maximum is kept to fill
                    // the max value of its sentence in retranslate.
                    m_blockKey = latin(m_setup.keys.quotaExceeded);
                    m_blockMax = check.max;
                    break;
            }
        } catch (const std::exception& error) {
            // A failed check is only logged; nothing sets m_blocked, so the editor stays open.
            qDebug().noquote() << QStringLiteral("خطأ في فحص الرصيد: ") + QString::fromUtf8(error.what());
        }
    }
    if (!self)
        co_return;
    // Clearing the flag before retranslate and refresh lets the lock text be built from m_blockKey
    // and the page switch away from the spinner.
    m_quotaChecking = false;
    retranslate();
    refresh();
}

QCoro::Task<> PlanEditorScreen::checkAndLoadDraft() {
    QPointer<PlanEditorScreen> self(this);
    const QString key = m_setup.draftKey(m_playerId);
    const QString stored = platform::plugins::Preferences::instance().getString(key).value_or(QString());
    if (stored.isEmpty())
        co_return;
    const std::optional<FormFill> draft = readDraft(stored);
    if (!draft) {
        // A draft that cannot be read whole is no draft: nothing of it reaches the form.
        qDebug().noquote() << QStringLiteral("Draft Load Error: unreadable draft ") + key;
        co_return;
    }
    const QString message = latin(m_setup.keys.draftQuestion);
    const QColor color = accent();
    // The question is asked in a dialog; the screen may be gone when it is answered, hence the
    // check below.
    const DraftAnswer answer = co_await askRestoreDraft(this, message, color, ScaleContext::of(this).scale);
    if (!self)
        co_return;
    if (answer == DraftAnswer::Discard) {
        clearDraft();
        co_return;
    }
    // Any answer other than Restore or Discard leaves the stored draft as it was, so the question
    // comes back on the next opening.
    if (answer != DraftAnswer::Restore)
        co_return;
    fillForm(*draft);
    refresh();
}

// The given plan, or the player's newest when none is given, fills the form and becomes the draft.
QCoro::Task<> PlanEditorScreen::copyPlan(std::optional<QString> planId) {
    QPointer<PlanEditorScreen> self(this);
    const bool newest = !planId;
    const QString failedLog = newest ? m_setup.lastFailedLog : m_setup.copyFailedLog;
    // m_busy shows the spinner while the store is read; it is cleared at the end whether or not
    // the copy worked.
    m_busy = true;
    refresh();
    try {
        const cloud::CollectionReference plans = cloud::Store::instance().collection(m_setup.collection);
        std::optional<cloud::EncodableMap> found;
        if (newest) {
            const cloud::EncodableValue player(m_playerId.toStdString());
            const cloud::Query query =
                plans.where("playerId", cloud::Op::Equal, player).orderBy("updatedAt", true).limit(1);
            const cloud::QuerySnapshot page = co_await query.get();
            if (!page.empty())
                found = page.documents.front().data;
        } else {
            const cloud::DocumentReference reference = plans.doc(planId->toStdString());
            const cloud::DocumentSnapshot plan = co_await reference.get();
            if (plan.exists)
                found = plan.data;
        }
        if (self && found) {
            const FormFill fill = newest ? newestPlan(*found) : copiedPlan(*found);
            fillForm(fill);
            // The filled form is stored as the draft at once, since fillForm writes no draft while
            // m_filling is set.
            saveDraft();
            const char* key = newest ? m_setup.keys.copiedLast : m_setup.keys.copied;
            toolkit::MessageBar::show(this, toolkit::MessageKind::Success, toolkit::tr(latin(key)));
        } else if (self && newest) {
            toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                      toolkit::tr(latin(m_setup.keys.noPrevious)));
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << failedLog + QString::fromUtf8(error.what());
        if (self)
            toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                      toolkit::tr(QStringLiteral("err_copy_failed")), kErrorMs);
    }
    if (!self)
        co_return;
    // Resets m_filling too, in case a throw left it set partway through fillForm.
    m_filling = false;
    m_busy = false;
    refresh();
}

QCoro::Task<> PlanEditorScreen::savePlan() {
    // A second save while one runs, or a save on a blocked or still-checking screen, does nothing.
    if (m_busy || m_blocked || m_quotaChecking)
        co_return;
    // keptRows gives the document of the rows a save keeps; when it tests false, the save is
    // refused with the setup's no-rows warning.
    const PlanDocument document = keptRows();
    if (!document) {
        tellSaveOutcome(toolkit::MessageBar::of(this), toolkit::MessageKind::Warning,
                        toolkit::tr(latin(m_setup.keys.noRows)));
        co_return;
    }
    // The duration is checked before the busy state is set, so a refused duration leaves the form
    // editable.
    if (const DurationProblem problem = durationProblem(m_duration->text());
        problem != DurationProblem::None) {
        tellSaveOutcome(toolkit::MessageBar::of(this), toolkit::MessageKind::Error,
                        durationProblemText(problem), kErrorMs);
        co_return;
    }
    // durationProblem has passed, so this is 1 to kLongestPlanDays, or 30 when the field holds no
    // number.
    const qint64 days = durationDays(m_duration->text());
    QPointer<PlanEditorScreen> self(this);
    // The bar and the navigator are taken now and guarded by QPointer, so the outcome can still be
    // shown after the screen is closed.
    QPointer<toolkit::MessageBar> bar(toolkit::MessageBar::of(this));
    QPointer<toolkit::Navigator> navigator(toolkit::Navigator::of(this));
    m_busy = true;
    refresh();
    // What the steps after a wait need, taken now: the screen may be gone by then.
    SavedPlan plan;
    plan.playerId = m_playerId;
    plan.coachId = signedInId();
    plan.start = m_startDate;
    plan.days = days;
    plan.notes = m_notes->toPlainText();
    const PlanKind kind = m_setup.kind;
    const std::string collection(m_setup.collection);
    const QString draftKey = m_setup.draftKey(m_playerId);
    const QString savedKey = latin(m_setup.keys.saved);
    try {
        // Without a signed-in coach the save fails through the same catch as a store error.
        if (plan.coachId.isEmpty())
            throw std::runtime_error(toolkit::tr(QStringLiteral("err_not_signed_in")).toStdString());
        const QString coach = plan.coachId;
        // The coach's gym id is looked up first, because both the plan document and the quota
        // commit need it.
        const QString gym = co_await coachGymId(coach);
        plan.gymId = gym;
        cloud::EncodableMap data = document(plan);
        // A reference made with no id, so each save writes a new plan document.
        const cloud::DocumentReference reference = cloud::Store::instance().collection(collection).doc();
        co_await commitPlanWithQuota(kind, gym, reference, std::move(data));
    } catch (const std::exception& error) {
        // The failure is shown through the guarded bar even when the screen is gone; only
        // resetting the busy state needs the screen.
        const QString sentence = saveFailureSentence(error, kind);
        tellSaveOutcome(bar, toolkit::MessageKind::Error, sentence, kErrorMs);
        if (self) {
            m_busy = false;
            refresh();
        }
        co_return;
    }
    // The draft is removed by the key captured before the waits, so it goes even if the screen was
    // closed meanwhile.
    platform::plugins::Preferences::instance().remove(draftKey);
    tellSaveOutcome(bar, toolkit::MessageKind::Success, toolkit::tr(savedKey));
    if (!self)
        co_return;
    m_busy = false;
    // Leaves the editor only when it is still on top; otherwise it stays and shows the form again.
    if (navigator && navigator->currentScreen() == self)
        navigator->pop();
    else
        refresh();
}

void PlanEditorScreen::fillForm(const FormFill& fill) {
    // While m_filling is set, the text-changed signals fired by setText and setPlainText reach
    // saveDraft without writing, so a half-filled form never replaces the stored draft.
    m_filling = true;
    m_duration->setText(fill.duration);
    m_notes->setPlainText(fill.notes);
    fill.fillRows();
    m_filling = false;
}

void PlanEditorScreen::rowsChanged() {
    saveDraft();
    refresh();
}

void PlanEditorScreen::saveDraft() {
    if (m_filling)
        return;
    const QString draft = encodeDraft(m_duration->text(), m_notes->toPlainText());
    auto& preferences = platform::plugins::Preferences::instance();
    // A failed write loses only the draft, and it is logged only when the setup asks for that.
    if (!preferences.setString(m_setup.draftKey(m_playerId), draft) && m_setup.logsDraftSaveFailure)
        qDebug().noquote() << QStringLiteral("Draft Save Error: ") + preferences.lastError();
}

void PlanEditorScreen::clearDraft() {
    platform::plugins::Preferences::instance().remove(m_setup.draftKey(m_playerId));
}

void PlanEditorScreen::refresh() {
    // The quota check outranks everything, then the lock, then a running copy or save; only with
    // none of them is the form shown.
    if (m_quotaChecking)
        m_pages->setCurrentWidget(m_spinnerPage);
    else if (m_blocked)
        m_pages->setCurrentWidget(m_lockPage);
    else if (m_busy)
        m_pages->setCurrentWidget(m_spinnerPage);
    else
        m_pages->setCurrentWidget(m_formPage);
    // The copy-last-plan button is shown only while rowsAreBlank holds.
    m_copyLast->setVisible(rowsAreBlank());
}

void PlanEditorScreen::updateEndDate() {
    // A plan too long to save has no end date to show: the line says why instead.
    const bool tooLong = durationProblem(m_duration->text()) == DurationProblem::TooLong;
    kit::setTextColor(m_endDate, tooLong ? kit::red(700) : m_setup.endDateColor);
    if (tooLong) {
        m_endDate->setText(durationProblemText(DurationProblem::TooLong));
        return;
    }
    // Text that is no number shows the default 30-day end; a too-short one still shows an end,
    // such as the start day itself for "0".
    const qint64 days = durationDays(m_duration->text());
    m_endDate->setText(endDateText(m_setup.keys.endsAt, planEndDate(m_startDate, days)));
}

void PlanEditorScreen::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
    // Resize events come often; without a change of scale or tablet mode nothing is restyled.
    if (qFuzzyCompare(context.scale, m_scale) && context.isTablet == m_tablet)
        return;
    const double scale = context.scale;
    m_scale = scale;
    m_tablet = context.isTablet;
    m_bar->applyScale(scale);
    scaleLockPage(LockPage{m_lockPage, m_lockIcon, m_lockTitle, m_lockText, m_lockBack}, accent(), scale);
    m_form->layout()->setContentsMargins(kit::space(4, scale), kit::space(4, scale), kit::space(4, scale),
                                         kit::space(6, scale));
    m_form->layout()->setSpacing(kit::space(3, scale));
    m_durationBox->setStyleSheet(kit::cardStyle(
        QStringLiteral("durationBox"), kit::CardLook{kit::white(), m_setup.durationBorder, 12, 1}, scale));
    m_durationBox->layout()->setContentsMargins(kit::space(4, scale), kit::space(3, scale),
                                                kit::space(4, scale), kit::space(3, scale));
    m_durationLabel->setFont(Theme::labelLarge(scale));
    m_duration->setFont(Theme::bodyLarge(scale));
    m_duration->setMinimumHeight(kit::px(44, scale));
    m_duration->setStyleSheet(editorFieldStyle(scale));
    m_endDate->setFont(Theme::bodyMedium(scale));
    updateEndDate();
    m_copyLast->setFont(Theme::labelLarge(scale));
    m_copyLast->setMinimumHeight(kit::px(40, scale));
    m_copyLast->setStyleSheet(kit::outlinedButtonStyle(accent(), scale));
    m_copyLast->setIcon(copyIcon(accent(), kit::px(18, scale)));
    m_copyLast->setIconSize(QSize(kit::px(18, scale), kit::px(18, scale)));
    m_add->setFont(Theme::labelLarge(scale));
    m_add->setMinimumHeight(kit::px(40, scale));
    m_add->setStyleSheet(kit::tonalButtonStyle(accent(), scale));
    m_notesLabel->setFont(Theme::labelLarge(scale));
    m_notes->setFont(Theme::bodyLarge(scale));
    m_notes->setStyleSheet(editorFieldStyle(scale));
    fitLines(m_notes, 3);
    m_save->setFont(Theme::labelLarge(scale));
    m_save->setMinimumHeight(kit::px(48, scale));
    m_save->setStyleSheet(kit::filledButtonStyle(accent(), scale));
    m_save->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Tick, kit::white(), kit::px(18, scale)));
    rebuildRows();
}

void PlanEditorScreen::retranslate() {
    const PlanEditorSetup::Keys& keys = m_setup.keys;
    m_bar->setTitle(
        toolkit::tr(latin(keys.title), {{QStringLiteral("name"), isolatedStoredText(m_playerName)}}));
    // A blocking key is translated with the stored maximum; with no block the message stays empty.
    if (!m_blockKey.isEmpty())
        m_blockMessage = toolkit::tr(m_blockKey, {{QStringLiteral("max"), QString::number(m_blockMax)}});
    retranslateLockPage(LockPage{m_lockPage, m_lockIcon, m_lockTitle, m_lockText, m_lockBack},
                        m_blockMessage);
    kit::setShownText(m_copyLast, toolkit::tr(latin(keys.copyLastButton)));
    m_durationLabel->setText(toolkit::tr(QStringLiteral("label_duration")));
    kit::setShownText(m_add, QStringLiteral("+  ") + toolkit::tr(latin(keys.addButton)));
    m_notesLabel->setText(toolkit::tr(latin(keys.notesLabel)));
    kit::setShownText(m_save, toolkit::tr(latin(keys.saveButton)));
    updateEndDate();
    rebuildRows();
}

void PlanEditorScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

void PlanEditorScreen::changeEvent(QEvent* event) {
    // The m_bar check skips a language change that arrives before the constructor has built the
    // bar; the base handler still runs.
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace torvel::nutrition

#include "moc_plan_editor_screen.cpp"
