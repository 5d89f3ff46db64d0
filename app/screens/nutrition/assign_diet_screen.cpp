#include "app/screens/nutrition/assign_diet_screen.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/models/diet_model.h"
#include "app/screens/nutrition/draft_dialog.h"
#include "app/screens/nutrition/editor_parts.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/services/plan_quota.h"
#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/scroll_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "platform/plugins/cloud_store/client/document_store.h"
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

QColor accent() {
    return kit::green(800);
}

}  // namespace

AssignDietScreen::AssignDietScreen(QString playerId, QString playerName, std::optional<QString> sourceDietId,
                                   QWidget* parent)
    : QWidget(parent),
      m_playerId(std::move(playerId)),
      m_playerName(std::move(playerName)),
      m_sourceDietId(std::move(sourceDietId)),
      m_startDate(toolkit::Clock::now()) {
    setObjectName(QStringLiteral("assignDietScreen"));
    kit::setPageBackground(this, kit::grey(100));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(QString(), accent(), true, this);
    m_bar->titleLabel()->setObjectName(QStringLiteral("dietTitle"));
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
    connect(m_lockBack, &QPushButton::clicked, this, [this] {
        if (auto* navigator = toolkit::Navigator::of(this); navigator && navigator->currentScreen() == this)
            navigator->pop();
    });
    m_pages->addWidget(m_lockPage);

    const kit::ScrollPage page = kit::makeScrollPage(m_pages, QStringLiteral("dietFormHolder"),
                                                     QStringLiteral("dietForm"), kit::grey(100));
    m_formPage = page.scroll;
    m_form = page.content;
    auto* column = new QVBoxLayout(m_form);
    auto* copyLast = new kit::IconTextButton(m_form);
    copyLast->setTextColor(accent());
    m_copyLast = copyLast;
    m_copyLast->setObjectName(QStringLiteral("copyLastDietButton"));
    connect(m_copyLast, &QPushButton::clicked, this, [this] { loadLastDiet(); });
    column->addWidget(m_copyLast);

    m_durationBox = new QFrame(m_form);
    m_durationBox->setObjectName(QStringLiteral("durationBox"));
    auto* durationColumn = new QVBoxLayout(m_durationBox);
    m_durationLabel = new QLabel(m_durationBox);
    m_duration = new QLineEdit(QStringLiteral("30"), m_durationBox);
    m_duration->setObjectName(QStringLiteral("durationField"));
    m_duration->setInputMethodHints(Qt::ImhDigitsOnly);
    m_endDate = new QLabel(m_durationBox);
    m_endDate->setObjectName(QStringLiteral("endDateText"));
    durationColumn->addWidget(m_durationLabel);
    durationColumn->addWidget(m_duration);
    durationColumn->addWidget(m_endDate);
    column->addWidget(m_durationBox);
    connect(m_duration, &QLineEdit::textChanged, this, [this] {
        updateEndDate();
        saveDraft();
    });

    m_mealColumn = new QVBoxLayout;
    column->addLayout(m_mealColumn);
    m_addMeal = new QPushButton(m_form);
    m_addMeal->setObjectName(QStringLiteral("addMealButton"));
    connect(m_addMeal, &QPushButton::clicked, this, [this] { addMeal(); });
    column->addWidget(m_addMeal);
    auto* divider = new QFrame(m_form);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    m_notesLabel = new QLabel(m_form);
    m_notes = new QPlainTextEdit(m_form);
    m_notes->setObjectName(QStringLiteral("notesField"));
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { saveDraft(); });
    column->addWidget(m_notesLabel);
    column->addWidget(m_notes);
    m_save = new QPushButton(m_form);
    m_save->setObjectName(QStringLiteral("saveDietButton"));
    connect(m_save, &QPushButton::clicked, this, [this] { saveDietToFirestore(); });
    column->addWidget(m_save);
    column->addStretch(1);
    m_pages->addWidget(m_formPage);

    m_filling = true;
    appendMealRow(QString());
    m_filling = false;
    applyScale();
    retranslate();
    refresh();

    checkQuota();
    if (m_sourceDietId)
        copyDietFromId(*m_sourceDietId);
    else
        checkAndLoadDraft();
}

AssignDietScreen::~AssignDietScreen() = default;

QStringList AssignDietScreen::mealTexts() const {
    QStringList texts;
    for (const QPlainTextEdit* field : m_mealFields)
        texts.append(field->toPlainText());
    return texts;
}

QCoro::Task<> AssignDietScreen::checkQuota() {
    QPointer<AssignDietScreen> self(this);
    const QString coach = signedInId();
    if (!coach.isEmpty()) {
        try {
            const QuotaCheck check = co_await checkPlanQuota(PlanKind::Diets, coach);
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
                    m_blockKey = QStringLiteral("err_quota_exceeded_diet");
                    m_blockMax = check.max;
                    break;
            }
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("خطأ في فحص الرصيد: ") + QString::fromUtf8(error.what());
        }
    }
    if (!self)
        co_return;
    m_quotaChecking = false;
    retranslate();
    refresh();
}

QCoro::Task<> AssignDietScreen::checkAndLoadDraft() {
    QPointer<AssignDietScreen> self(this);
    const QString key = dietDraftKey(m_playerId);
    const QString stored = platform::plugins::Preferences::instance().getString(key).value_or(QString());
    if (stored.isEmpty())
        co_return;
    const std::optional<DietDraft> draft = decodeDietDraft(stored);
    if (!draft) {
        // A draft that cannot be read whole is no draft: nothing of it reaches the form.
        qDebug().noquote() << QStringLiteral("Draft Load Error: unreadable draft ") + key;
        co_return;
    }
    const QString message = QStringLiteral("draft_diet_desc");
    const DraftAnswer answer =
        co_await askRestoreDraft(this, message, accent(), ScaleContext::of(this).scale);
    if (!self)
        co_return;
    if (answer == DraftAnswer::Discard) {
        clearDraft();
        co_return;
    }
    if (answer != DraftAnswer::Restore)
        co_return;
    m_filling = true;
    m_duration->setText(draft->duration);
    m_notes->setPlainText(draft->notes);
    if (draft->meals)
        setMeals(draft->meals->isEmpty() ? QStringList{QString()} : *draft->meals);
    m_filling = false;
    refresh();
}

QCoro::Task<> AssignDietScreen::copyDietFromId(QString dietId) {
    QPointer<AssignDietScreen> self(this);
    m_busy = true;
    refresh();
    try {
        const auto reference = cloud::Store::instance().collection("diets").doc(dietId.toStdString());
        const cloud::DocumentSnapshot diet = co_await reference.get();
        if (self && diet.exists) {
            const DietForm form = dietFormFrom(diet.data);
            m_filling = true;
            setMeals(form.meals);
            m_notes->setPlainText(form.notes);
            m_duration->setText(form.duration);
            m_filling = false;
            saveDraft();
            toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                      toolkit::tr(QStringLiteral("msg_diet_cloned_success")));
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("خطأ بجلب الدايت: ") + QString::fromUtf8(error.what());
        if (self)
            toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                      toolkit::tr(QStringLiteral("err_copy_failed")), kErrorMs);
    }
    if (!self)
        co_return;
    m_filling = false;
    m_busy = false;
    refresh();
}

QCoro::Task<> AssignDietScreen::loadLastDiet() {
    QPointer<AssignDietScreen> self(this);
    m_busy = true;
    refresh();
    try {
        const cloud::EncodableValue player(m_playerId.toStdString());
        const cloud::Query query = cloud::Store::instance()
                                       .collection("diets")
                                       .where("playerId", cloud::Op::Equal, player)
                                       .orderBy("updatedAt", true)
                                       .limit(1);
        const cloud::QuerySnapshot page = co_await query.get();
        if (self) {
            if (page.empty()) {
                toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                          toolkit::tr(QStringLiteral("msg_no_prev_diet")));
            } else {
                const cloud::EncodableMap& data = page.documents.front().data;
                (void)models::DietModel::fromMap(data);
                const DietForm form = dietFormFrom(data);
                m_filling = true;
                setMeals(form.meals);
                m_notes->setPlainText(form.notes);
                m_duration->setText(form.duration);
                m_filling = false;
                saveDraft();
                toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                          toolkit::tr(QStringLiteral("msg_diet_copied")));
            }
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("خطأ بجلب الدايت: ") + QString::fromUtf8(error.what());
        if (self)
            toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                      toolkit::tr(QStringLiteral("err_copy_failed")), kErrorMs);
    }
    if (!self)
        co_return;
    m_filling = false;
    m_busy = false;
    refresh();
}

QCoro::Task<> AssignDietScreen::saveDietToFirestore() {
    if (m_busy || m_blocked || m_quotaChecking)
        co_return;
    const QStringList meals = keptMeals(mealTexts());
    if (meals.isEmpty()) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                  toolkit::tr(QStringLiteral("msg_fill_one_meal")));
        co_return;
    }
    const qint64 days = durationDays(m_duration->text());
    if (!isValidDuration(days)) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("err_duration_min")), kErrorMs);
        co_return;
    }
    QPointer<AssignDietScreen> self(this);
    QPointer<toolkit::MessageBar> bar(toolkit::MessageBar::of(this));
    QPointer<toolkit::Navigator> navigator(toolkit::Navigator::of(this));
    m_busy = true;
    refresh();
    const QString coach = signedInId();
    const QString playerId = m_playerId;
    const QDateTime start = m_startDate;
    const QString notes = m_notes->toPlainText();
    const QString draftKey = dietDraftKey(m_playerId);
    try {
        if (coach.isEmpty())
            throw std::runtime_error(toolkit::tr(QStringLiteral("err_not_signed_in")).toStdString());
        const QString gym = co_await coachGymId(coach);
        cloud::EncodableMap document = dietDocument(playerId, coach, gym, start, days, meals, notes);
        const cloud::DocumentReference plan = cloud::Store::instance().collection("diets").doc();
        co_await commitPlanWithQuota(PlanKind::Diets, gym, plan, std::move(document));
    } catch (const std::exception& error) {
        const QString sentence = saveFailureSentence(error, PlanKind::Diets);
        if (bar)
            bar->showMessage(toolkit::MessageKind::Error, sentence, kErrorMs);
        if (self) {
            m_busy = false;
            refresh();
        }
        co_return;
    }
    platform::plugins::Preferences::instance().remove(draftKey);
    if (bar)
        bar->showMessage(toolkit::MessageKind::Success, toolkit::tr(QStringLiteral("msg_diet_saved")));
    if (!self)
        co_return;
    m_busy = false;
    if (navigator && navigator->currentScreen() == self)
        navigator->pop();
    else
        refresh();
}

void AssignDietScreen::addMeal() {
    appendMealRow(QString());
    rebuildMealRows();
    saveDraft();
    refresh();
}

void AssignDietScreen::removeMeal(int position) {
    if (position < 0 || position >= m_mealFields.size() || m_mealFields.size() < 2)
        return;
    m_mealFields.takeAt(position)->parentWidget()->deleteLater();
    m_mealLabels.removeAt(position);
    m_mealRemovers.removeAt(position);
    rebuildMealRows();
    saveDraft();
    refresh();
}

void AssignDietScreen::saveDraft() {
    if (m_filling)
        return;
    const QString draft = encodeDietDraft(m_duration->text(), m_notes->toPlainText(), mealTexts());
    auto& preferences = platform::plugins::Preferences::instance();
    if (!preferences.setString(dietDraftKey(m_playerId), draft))
        qDebug().noquote() << QStringLiteral("Draft Save Error: ") + preferences.lastError();
}

void AssignDietScreen::clearDraft() {
    platform::plugins::Preferences::instance().remove(dietDraftKey(m_playerId));
}

void AssignDietScreen::setMeals(const QStringList& meals) {
    for (QPlainTextEdit* field : m_mealFields)
        field->parentWidget()->deleteLater();
    m_mealFields.clear();
    m_mealLabels.clear();
    m_mealRemovers.clear();
    for (const QString& meal : meals)
        appendMealRow(meal);
    if (m_mealFields.isEmpty())
        appendMealRow(QString());
    rebuildMealRows();
}

void AssignDietScreen::appendMealRow(const QString& text) {
    auto* row = new QWidget(m_form);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* fieldColumn = new QVBoxLayout;
    auto* label = new QLabel(row);
    auto* field = new QPlainTextEdit(row);
    field->setPlainText(text);
    field->setTabChangesFocus(true);
    fieldColumn->addWidget(label);
    fieldColumn->addWidget(field);
    rowLayout->addLayout(fieldColumn, 1);
    auto* remove = new QToolButton(row);
    remove->setText(QStringLiteral("✕"));
    remove->setCursor(Qt::PointingHandCursor);
    rowLayout->addWidget(remove, 0, Qt::AlignBottom);
    connect(field, &QPlainTextEdit::textChanged, this, [this] {
        saveDraft();
        refresh();
    });
    connect(remove, &QToolButton::clicked, this, [this, field] { removeMeal(m_mealFields.indexOf(field)); });
    m_mealColumn->addWidget(row);
    m_mealFields.append(field);
    m_mealLabels.append(label);
    m_mealRemovers.append(remove);
}

// Numbers the meal rows, names them for tests, and scales and colours them.
void AssignDietScreen::rebuildMealRows() {
    const double scale = m_scale;
    for (int i = 0; i < m_mealFields.size(); ++i) {
        QPlainTextEdit* field = m_mealFields[i];
        field->setObjectName(QStringLiteral("mealField%1").arg(i));
        field->setFont(Theme::bodyLarge(scale));
        field->setStyleSheet(editorFieldStyle(scale));
        fitLines(field, 2);
        m_mealLabels[i]->setFont(Theme::labelLarge(scale));
        m_mealLabels[i]->setText(toolkit::tr(QStringLiteral("label_meal_number"),
                                             {{QStringLiteral("num"), QString::number(i + 1)}}));
        QToolButton* remove = m_mealRemovers[i];
        remove->setObjectName(QStringLiteral("removeMealButton%1").arg(i));
        remove->setToolTip(toolkit::tr(QStringLiteral("tooltip_delete_meal")));
        remove->setStyleSheet(kit::textButtonStyle(kit::red(700), scale));
        remove->setFont(Theme::titleMedium(scale));
        remove->setMinimumSize(kit::px(40, scale), kit::px(40, scale));
        remove->setVisible(m_mealFields.size() >= 2);
    }
}

void AssignDietScreen::refresh() {
    if (m_quotaChecking)
        m_pages->setCurrentWidget(m_spinnerPage);
    else if (m_blocked)
        m_pages->setCurrentWidget(m_lockPage);
    else if (m_busy)
        m_pages->setCurrentWidget(m_spinnerPage);
    else
        m_pages->setCurrentWidget(m_formPage);
    m_copyLast->setVisible(m_mealFields.size() == 1 && m_mealFields.front()->toPlainText().isEmpty());
    for (QToolButton* remove : m_mealRemovers)
        remove->setVisible(m_mealFields.size() >= 2);
}

void AssignDietScreen::updateEndDate() {
    const qint64 days = durationDays(m_duration->text());
    m_endDate->setText(endDateText("msg_diet_ends_at", planEndDate(m_startDate, days)));
}

void AssignDietScreen::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    m_bar->applyScale(scale);
    scaleLockPage(LockPage{m_lockPage, m_lockIcon, m_lockTitle, m_lockText, m_lockBack}, accent(), scale);
    m_form->layout()->setContentsMargins(kit::space(4, scale), kit::space(4, scale), kit::space(4, scale),
                                         kit::space(6, scale));
    m_form->layout()->setSpacing(kit::space(3, scale));
    m_durationBox->setStyleSheet(kit::cardStyle(QStringLiteral("durationBox"),
                                                kit::CardLook{kit::white(), kit::green(200), 12, 1}, scale));
    m_durationBox->layout()->setContentsMargins(kit::space(4, scale), kit::space(3, scale),
                                                kit::space(4, scale), kit::space(3, scale));
    m_durationLabel->setFont(Theme::labelLarge(scale));
    m_duration->setFont(Theme::bodyLarge(scale));
    m_duration->setMinimumHeight(kit::px(44, scale));
    m_duration->setStyleSheet(editorFieldStyle(scale));
    m_endDate->setFont(Theme::bodyMedium(scale));
    kit::setTextColor(m_endDate, kit::green(900));
    m_copyLast->setFont(Theme::labelLarge(scale));
    m_copyLast->setMinimumHeight(kit::px(40, scale));
    m_copyLast->setStyleSheet(kit::outlinedButtonStyle(accent(), scale));
    m_copyLast->setIcon(copyIcon(accent(), kit::px(18, scale)));
    m_copyLast->setIconSize(QSize(kit::px(18, scale), kit::px(18, scale)));
    m_addMeal->setFont(Theme::labelLarge(scale));
    m_addMeal->setMinimumHeight(kit::px(40, scale));
    m_addMeal->setStyleSheet(kit::tonalButtonStyle(accent(), scale));
    m_notesLabel->setFont(Theme::labelLarge(scale));
    m_notes->setFont(Theme::bodyLarge(scale));
    m_notes->setStyleSheet(editorFieldStyle(scale));
    fitLines(m_notes, 3);
    m_save->setFont(Theme::labelLarge(scale));
    m_save->setMinimumHeight(kit::px(48, scale));
    m_save->setStyleSheet(kit::filledButtonStyle(accent(), scale));
    rebuildMealRows();
}

void AssignDietScreen::retranslate() {
    m_bar->setTitle(
        toolkit::tr(QStringLiteral("title_assign_diet"), {{QStringLiteral("name"), m_playerName}}));
    if (!m_blockKey.isEmpty())
        m_blockMessage = toolkit::tr(m_blockKey, {{QStringLiteral("max"), QString::number(m_blockMax)}});
    retranslateLockPage(LockPage{m_lockPage, m_lockIcon, m_lockTitle, m_lockText, m_lockBack},
                        m_blockMessage);
    m_copyLast->setText(toolkit::tr(QStringLiteral("btn_copy_last_diet")));
    m_durationLabel->setText(toolkit::tr(QStringLiteral("label_duration")));
    m_addMeal->setText(QStringLiteral("+  ") + toolkit::tr(QStringLiteral("btn_add_another_meal")));
    m_notesLabel->setText(toolkit::tr(QStringLiteral("label_general_notes")));
    m_save->setText(QStringLiteral("✓  ") + toolkit::tr(QStringLiteral("btn_save_diet")));
    updateEndDate();
    rebuildMealRows();
}

void AssignDietScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
    // The form takes the width it has, up to 720 on wide windows.
    m_form->setFixedWidth(std::min(kit::px(720, m_scale), width() - kit::px(24, m_scale)));
}

void AssignDietScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace torvel::nutrition
