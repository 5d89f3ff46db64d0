#include "app/screens/nutrition/assign_supplements_screen.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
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

#include "app/models/supplement_model.h"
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
using models::SupplementItem;
using toolkit::Theme;

namespace {

constexpr int kErrorMs = 5000;

QColor accent() {
    return kit::purple(700);
}

}  // namespace

AssignSupplementsScreen::AssignSupplementsScreen(QString playerId, QString playerName,
                                                 std::optional<QString> sourcePlanId, QWidget* parent)
    : QWidget(parent),
      m_playerId(std::move(playerId)),
      m_playerName(std::move(playerName)),
      m_sourcePlanId(std::move(sourcePlanId)),
      m_startDate(toolkit::Clock::now()) {
    setObjectName(QStringLiteral("assignSupplementsScreen"));
    kit::setPageBackground(this, kit::grey(100));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(QString(), accent(), true, this);
    m_bar->titleLabel()->setObjectName(QStringLiteral("supplementsTitle"));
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

    const kit::ScrollPage page = kit::makeScrollPage(m_pages, QStringLiteral("supplementFormHolder"),
                                                     QStringLiteral("supplementForm"), kit::grey(100));
    m_formPage = page.scroll;
    m_form = page.content;
    auto* column = new QVBoxLayout(m_form);
    auto* copyLast = new kit::IconTextButton(m_form);
    copyLast->setTextColor(accent());
    m_copyLast = copyLast;
    m_copyLast->setObjectName(QStringLiteral("copyLastSupplementsButton"));
    connect(m_copyLast, &QPushButton::clicked, this, [this] { loadLastPlan(); });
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

    m_itemsBox = new QWidget(m_form);
    m_itemColumn = new QVBoxLayout(m_itemsBox);
    m_itemColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_itemsBox);
    m_addItem = new QPushButton(m_form);
    m_addItem->setObjectName(QStringLiteral("addSupplementButton"));
    connect(m_addItem, &QPushButton::clicked, this, [this] { addItem(); });
    column->addWidget(m_addItem);
    auto* divider = new QFrame(m_form);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    m_notesLabel = new QLabel(m_form);
    m_notes = new QPlainTextEdit(m_form);
    m_notes->setObjectName(QStringLiteral("notesField"));
    m_notes->setTabChangesFocus(true);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { saveDraft(); });
    column->addWidget(m_notesLabel);
    column->addWidget(m_notes);
    m_save = new QPushButton(m_form);
    m_save->setObjectName(QStringLiteral("savePlanButton"));
    connect(m_save, &QPushButton::clicked, this, [this] { savePlan(); });
    column->addWidget(m_save);
    column->addStretch(1);
    m_pages->addWidget(m_formPage);

    applyScale();
    retranslate();

    checkQuota();
    if (m_sourcePlanId)
        copySupplementFromId(*m_sourcePlanId);
    else
        checkAndLoadDraft();
    // The first empty item does not write the draft: a stored one stays until it is answered or edited.
    if (m_items.isEmpty()) {
        m_items.append(SupplementItem{});
        rebuildItems();
    }
    refresh();
}

AssignSupplementsScreen::~AssignSupplementsScreen() = default;

QCoro::Task<> AssignSupplementsScreen::checkQuota() {
    QPointer<AssignSupplementsScreen> self(this);
    const QString coach = signedInId();
    if (!coach.isEmpty()) {
        try {
            const QuotaCheck check = co_await checkPlanQuota(PlanKind::Supplements, coach);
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
                    m_blocked = true;
                    m_blockKey = QStringLiteral("err_gym_missing");
                    break;
                case QuotaCheck::Outcome::QuotaExceeded:
                    m_blocked = true;
                    m_blockKey = QStringLiteral("err_quota_exceeded_supplements");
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

QCoro::Task<> AssignSupplementsScreen::checkAndLoadDraft() {
    QPointer<AssignSupplementsScreen> self(this);
    const QString key = supplementDraftKey(m_playerId);
    const QString stored = platform::plugins::Preferences::instance().getString(key).value_or(QString());
    if (stored.isEmpty())
        co_return;
    const std::optional<SupplementDraft> draft = decodeSupplementDraft(stored);
    if (!draft) {
        qDebug().noquote() << QStringLiteral("Draft Load Error: unreadable draft ") + key;
        co_return;
    }
    const QString message = QStringLiteral("draft_supplement_desc");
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
    if (draft->items) {
        m_items = *draft->items;
        if (m_items.isEmpty())
            m_items.append(SupplementItem{});
    }
    rebuildItems();
    m_filling = false;
    refresh();
}

QCoro::Task<> AssignSupplementsScreen::copySupplementFromId(QString planId) {
    QPointer<AssignSupplementsScreen> self(this);
    m_busy = true;
    refresh();
    try {
        const auto reference = cloud::Store::instance().collection("supplements").doc(planId.toStdString());
        const cloud::DocumentSnapshot plan = co_await reference.get();
        if (self && plan.exists) {
            const SupplementForm form = supplementFormFrom(plan.data);
            m_filling = true;
            m_items = form.items;
            m_notes->setPlainText(form.notes);
            m_duration->setText(form.duration);
            rebuildItems();
            m_filling = false;
            saveDraft();
            toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                      toolkit::tr(QStringLiteral("msg_supplement_cloned_success")));
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("خطأ بجلب المكملات: ") + QString::fromUtf8(error.what());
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

QCoro::Task<> AssignSupplementsScreen::loadLastPlan() {
    QPointer<AssignSupplementsScreen> self(this);
    m_busy = true;
    refresh();
    try {
        const cloud::EncodableValue player(m_playerId.toStdString());
        const cloud::Query query = cloud::Store::instance()
                                       .collection("supplements")
                                       .where("playerId", cloud::Op::Equal, player)
                                       .orderBy("updatedAt", true)
                                       .limit(1);
        const cloud::QuerySnapshot page = co_await query.get();
        if (self) {
            if (page.empty()) {
                toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                          toolkit::tr(QStringLiteral("msg_no_prev_supplements")));
            } else {
                const models::SupplementModel plan =
                    models::SupplementModel::fromMap(page.documents.front().data);
                m_filling = true;
                m_notes->setPlainText(plan.notes);
                m_duration->setText(QString::number(plan.duration));
                m_items = plan.items;
                if (m_items.isEmpty())
                    m_items.append(SupplementItem{});
                rebuildItems();
                m_filling = false;
                saveDraft();
                toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                          toolkit::tr(QStringLiteral("msg_supplements_copied")));
            }
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("خطأ النسخ: ") + QString::fromUtf8(error.what());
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

QCoro::Task<> AssignSupplementsScreen::savePlan() {
    if (m_busy || m_blocked || m_quotaChecking)
        co_return;
    // A name of blanks names nothing: such a row is not saved as a supplement.
    const QList<SupplementItem> named = namedItems(m_items);
    if (named.isEmpty()) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                  toolkit::tr(QStringLiteral("msg_add_one_supplement")));
        co_return;
    }
    const qint64 days = durationDays(m_duration->text());
    if (!isValidDuration(days)) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("err_duration_min")), kErrorMs);
        co_return;
    }
    QPointer<AssignSupplementsScreen> self(this);
    QPointer<toolkit::MessageBar> bar(toolkit::MessageBar::of(this));
    QPointer<toolkit::Navigator> navigator(toolkit::Navigator::of(this));
    m_busy = true;
    refresh();
    const QString coach = signedInId();
    models::SupplementModel plan;
    plan.playerId = m_playerId;
    plan.coachId = coach;
    plan.items = named;
    plan.notes = m_notes->toPlainText();
    plan.startDate = m_startDate;
    plan.duration = days;
    const QString draftKey = supplementDraftKey(m_playerId);
    try {
        if (coach.isEmpty())
            throw std::runtime_error(toolkit::tr(QStringLiteral("err_not_signed_in")).toStdString());
        const QString gym = co_await coachGymId(coach);
        plan.tenantId = gym;
        plan.updatedAt = toolkit::Clock::now();
        cloud::EncodableMap document = plan.toMap();
        const cloud::DocumentReference reference = cloud::Store::instance().collection("supplements").doc();
        co_await commitPlanWithQuota(PlanKind::Supplements, gym, reference, std::move(document));
    } catch (const std::exception& error) {
        const QString sentence = saveFailureSentence(error, PlanKind::Supplements);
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
        bar->showMessage(toolkit::MessageKind::Success, toolkit::tr(QStringLiteral("msg_supplements_saved")));
    if (!self)
        co_return;
    m_busy = false;
    if (navigator && navigator->currentScreen() == self)
        navigator->pop();
    else
        refresh();
}

void AssignSupplementsScreen::addItem() {
    m_items.append(SupplementItem{});
    rebuildItems();
    saveDraft();
    refresh();
}

void AssignSupplementsScreen::removeItem(int position) {
    if (position < 0 || position >= m_items.size() || m_items.size() < 2)
        return;
    m_items.removeAt(position);
    rebuildItems();
    saveDraft();
    refresh();
}

void AssignSupplementsScreen::saveDraft() {
    if (m_filling)
        return;
    const QString draft = encodeSupplementDraft(m_duration->text(), m_notes->toPlainText(), m_items);
    platform::plugins::Preferences::instance().setString(supplementDraftKey(m_playerId), draft);
}

void AssignSupplementsScreen::clearDraft() {
    platform::plugins::Preferences::instance().remove(supplementDraftKey(m_playerId));
}

// Builds one card per item afresh, each field showing its own item's value.
void AssignSupplementsScreen::rebuildItems() {
    while (QLayoutItem* old = m_itemColumn->takeAt(0)) {
        if (QWidget* widget = old->widget())
            widget->deleteLater();
        delete old;
    }
    const double scale = m_scale;
    for (int i = 0; i < m_items.size(); ++i) {
        auto* card = new QFrame(m_itemsBox);
        const QString cardName = QStringLiteral("supplementCard%1").arg(i);
        card->setObjectName(cardName);
        card->setStyleSheet(
            kit::cardStyle(cardName, kit::CardLook{kit::white(), kit::purple(100), 12, 1}, scale));
        auto* grid = new QGridLayout(card);
        grid->setContentsMargins(kit::space(3, scale), kit::space(3, scale), kit::space(3, scale),
                                 kit::space(3, scale));
        grid->setHorizontalSpacing(kit::space(2, scale));
        grid->setVerticalSpacing(kit::space(2, scale));
        auto* badge = new QLabel(QString::number(i + 1), card);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(kit::px(28, scale), kit::px(28, scale));
        badge->setFont(Theme::labelLarge(scale));
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                                 .arg(kit::css(accent()), kit::css(kit::white()))
                                 .arg(kit::px(14, scale)));
        const auto field = [&](const char* name, const char* label, const QString& text,
                               QString SupplementItem::*property) {
            auto* edit = new QLineEdit(text, card);
            edit->setObjectName(QStringLiteral("%1%2").arg(QString::fromLatin1(name)).arg(i));
            edit->setPlaceholderText(toolkit::tr(QString::fromLatin1(label)));
            edit->setToolTip(edit->placeholderText());
            edit->setFont(Theme::bodyMedium(scale));
            edit->setMinimumHeight(kit::px(40, scale));
            edit->setStyleSheet(editorFieldStyle(scale));
            connect(edit, &QLineEdit::textChanged, this, [this, i, property](const QString& value) {
                if (i >= m_items.size())
                    return;
                m_items[i].*property = value;
                saveDraft();
                refresh();
            });
            return edit;
        };
        QLineEdit* name =
            field("supplementName", "label_supplement_name", m_items[i].name, &SupplementItem::name);
        QLineEdit* dose = field("supplementDose", "label_dose", m_items[i].dose, &SupplementItem::dose);
        QLineEdit* timing =
            field("supplementTiming", "label_timing", m_items[i].timing, &SupplementItem::timing);
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("removeSupplementButton%1").arg(i));
        remove->setText(QStringLiteral("✕"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(kit::textButtonStyle(kit::red(700), scale));
        remove->setFont(Theme::titleMedium(scale));
        remove->setMinimumSize(kit::px(36, scale), kit::px(36, scale));
        remove->setVisible(m_items.size() >= 2);
        connect(remove, &QToolButton::clicked, this, [this, i] { removeItem(i); });
        if (m_tablet) {
            // One row: the name twice as wide as the dose and the timing.
            grid->addWidget(badge, 0, 0);
            grid->addWidget(name, 0, 1);
            grid->addWidget(dose, 0, 2);
            grid->addWidget(timing, 0, 3);
            grid->addWidget(remove, 0, 4);
            grid->setColumnStretch(1, 2);
            grid->setColumnStretch(2, 1);
            grid->setColumnStretch(3, 1);
        } else {
            grid->addWidget(badge, 0, 0);
            grid->addWidget(name, 0, 1, 1, 2);
            grid->addWidget(remove, 0, 3);
            grid->addWidget(dose, 1, 1);
            grid->addWidget(timing, 1, 2);
            grid->setColumnStretch(1, 1);
            grid->setColumnStretch(2, 1);
        }
        m_itemColumn->addWidget(card);
    }
}

void AssignSupplementsScreen::refresh() {
    if (m_quotaChecking)
        m_pages->setCurrentWidget(m_spinnerPage);
    else if (m_blocked)
        m_pages->setCurrentWidget(m_lockPage);
    else if (m_busy)
        m_pages->setCurrentWidget(m_spinnerPage);
    else
        m_pages->setCurrentWidget(m_formPage);
    m_copyLast->setVisible(m_items.size() <= 1 && (m_items.isEmpty() || m_items.front().name.isEmpty()));
}

void AssignSupplementsScreen::updateEndDate() {
    const qint64 days = durationDays(m_duration->text());
    m_endDate->setText(endDateText("msg_plan_ends_at", planEndDate(m_startDate, days)));
}

void AssignSupplementsScreen::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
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
    m_itemColumn->setSpacing(kit::space(2, scale));
    m_durationBox->setStyleSheet(kit::cardStyle(QStringLiteral("durationBox"),
                                                kit::CardLook{kit::white(), kit::purple(100), 12, 1}, scale));
    m_durationBox->layout()->setContentsMargins(kit::space(4, scale), kit::space(3, scale),
                                                kit::space(4, scale), kit::space(3, scale));
    m_durationLabel->setFont(Theme::labelLarge(scale));
    m_duration->setFont(Theme::bodyLarge(scale));
    m_duration->setMinimumHeight(kit::px(44, scale));
    m_duration->setStyleSheet(editorFieldStyle(scale));
    m_endDate->setFont(Theme::bodyMedium(scale));
    kit::setTextColor(m_endDate, kit::purple(900));
    m_copyLast->setFont(Theme::labelLarge(scale));
    m_copyLast->setMinimumHeight(kit::px(40, scale));
    m_copyLast->setStyleSheet(kit::outlinedButtonStyle(accent(), scale));
    m_copyLast->setIcon(copyIcon(accent(), kit::px(18, scale)));
    m_copyLast->setIconSize(QSize(kit::px(18, scale), kit::px(18, scale)));
    m_addItem->setFont(Theme::labelLarge(scale));
    m_addItem->setMinimumHeight(kit::px(40, scale));
    m_addItem->setStyleSheet(kit::tonalButtonStyle(accent(), scale));
    m_notesLabel->setFont(Theme::labelLarge(scale));
    m_notes->setFont(Theme::bodyLarge(scale));
    m_notes->setStyleSheet(editorFieldStyle(scale));
    fitLines(m_notes, 3);
    m_save->setFont(Theme::labelLarge(scale));
    m_save->setMinimumHeight(kit::px(48, scale));
    m_save->setStyleSheet(kit::filledButtonStyle(accent(), scale));
    rebuildItems();
}

void AssignSupplementsScreen::retranslate() {
    m_bar->setTitle(
        toolkit::tr(QStringLiteral("title_supplements_plan"), {{QStringLiteral("name"), m_playerName}}));
    if (!m_blockKey.isEmpty())
        m_blockMessage = toolkit::tr(m_blockKey, {{QStringLiteral("max"), QString::number(m_blockMax)}});
    retranslateLockPage(LockPage{m_lockPage, m_lockIcon, m_lockTitle, m_lockText, m_lockBack},
                        m_blockMessage);
    m_copyLast->setText(toolkit::tr(QStringLiteral("btn_copy_last_supplements")));
    m_durationLabel->setText(toolkit::tr(QStringLiteral("label_duration")));
    m_addItem->setText(QStringLiteral("+  ") + toolkit::tr(QStringLiteral("btn_add_another_supplement")));
    m_notesLabel->setText(toolkit::tr(QStringLiteral("label_additional_notes")));
    m_save->setText(QStringLiteral("✓  ") + toolkit::tr(QStringLiteral("btn_save_plan")));
    updateEndDate();
    rebuildItems();
}

void AssignSupplementsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
    // The form takes the width it has, up to 720 on wide windows.
    m_form->setFixedWidth(std::min(kit::px(720, m_scale), width() - kit::px(24, m_scale)));
}

void AssignSupplementsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace torvel::nutrition
