/*
 * Drives the super administrator's billing tab, from the gym list to the counted bill and its
 * invoice text. A live query on `tenants` fills the gym box. Choosing a gym reads its branches
 * from the gym document and loads its coaches. Choosing a branch reloads the coaches through the
 * same ticketed CoachListState. Calculating copies the current choices into a BillingScope, counts
 * three plan collections and shows the result only if no choice changed meanwhile: every change
 * bumps m_calculation through hideBill. Price edits only recompute the shown amounts from the
 * stored counts, and the invoice text is built from the same counts and prices.
 */
#include "app/screens/admin/billing_calculator_view.h"

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <cmath>

#include "app/models/iso_date.h"
#include "app/utils/app_icons.h"
#include "app/utils/date_text.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/drop_down.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shown_text.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/pickers.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

namespace {

// The field both period filters compare against; the stored value must use the same ISO text form
// as BillingPeriod for the string bounds to order correctly.
constexpr char kStartDate[] = "startDate";
// Size of each membership chunk: 23 branch coaches become chunks of 10, 10 and 3, so three count
// queries are sent and added up.
constexpr int kMembershipLimit = 10;
constexpr int kMaxContentWidth = 800;
// How long, in milliseconds, the calculation-failure message stays on the message bar.
constexpr int kCalculationErrorMs = 5000;
// Earliest day the date-range picker offers; the latest is tomorrow by the toolkit clock.
const QDate kFirstSelectableDay(2023, 1, 1);
// Initial first day of the period; the initial last day is set in the constructor to tomorrow.
const QDate kDefaultFirstDay(2026, 1, 1);

// Missing fields and values of any other type both come back as an empty string, so callers only
// need to test for emptiness.
QString textOf(const cloud::EncodableValue& value) {
    if (const auto* text = value.getIf<std::string>())
        return QString::fromStdString(*text);
    return QString();
}

// An empty brand name falls back to the translated default gym name, both in the gym box and in
// the invoice header.
QString gymName(const QString& brandName) {
    return brandName.isEmpty() ? toolkit::tr(QStringLiteral("gym_default_name")) : brandName;
}

}  // namespace

// For 1 to 31 March, `from` is the ISO text of 1 March 00:00 and `until` that of 1 April 00:00. A
// plan starting at 23:59 on 31 March is therefore inside the half-open range.
BillingPeriod billingPeriod(const QDate& firstDay, const QDate& lastDay) {
    return {models::toIsoText(QDateTime(firstDay, QTime(0, 0))),
            models::toIsoText(QDateTime(lastDay.addDays(1), QTime(0, 0)))};
}

// The scope is checked in a fixed order. A coach id wins over the branch, and a branch wins over
// the whole gym. A branch scope whose coach list is empty runs no query at all and answers 0.
QCoro::Task<std::int64_t> countPlans(std::string collection, BillingScope scope, BillingPeriod period) {
    auto& store = cloud::Store::instance();
    // `period` is a by-value coroutine parameter that lives in the coroutine frame, so capturing
    // it by reference stays valid across the awaits below.
    const auto inPeriod = [&period](cloud::Query query) {
        return query.where(kStartDate, cloud::Op::GreaterOrEqual, period.from.toStdString())
            .where(kStartDate, cloud::Op::Less, period.until.toStdString());
    };
    const cloud::Query plans = store.collection(collection);
    // A chosen coach is filtered by coachId alone, without also filtering on tenantId.
    if (scope.coachId)
        co_return co_await inPeriod(plans.where("coachId", cloud::Op::Equal, scope.coachId->toStdString()))
            .count();
    if (!scope.branch)
        co_return co_await inPeriod(plans.where("tenantId", cloud::Op::Equal, scope.tenantId.toStdString()))
            .count();
    std::int64_t total = 0;
    // `mid` clamps at the end of the list, so the last chunk may hold fewer than kMembershipLimit
    // ids.
    for (qsizetype first = 0; first < scope.branchCoachIds.size(); first += kMembershipLimit) {
        cloud::EncodableList ids;
        for (const QString& id : scope.branchCoachIds.mid(first, kMembershipLimit))
            ids.emplace_back(id.toStdString());
        // The chunks are awaited one after another. A failure of any chunk propagates and discards
        // the partial total.
        total += co_await inPeriod(plans.where("coachId", cloud::Op::In, std::move(ids))).count();
    }
    co_return total;
}

// All three tasks are created before any is awaited, so their queries can be in flight together.
// They are then awaited in a fixed order, and the first failure propagates to the caller.
QCoro::Task<BillCounts> countBill(BillingScope scope, BillingPeriod period) {
    auto programs = countPlans("programs", scope, period);
    auto diets = countPlans("diets", scope, period);
    auto supplements = countPlans("supplements", scope, period);
    BillCounts counts;
    counts.programs = co_await std::move(programs);
    counts.diets = co_await std::move(diets);
    counts.supplements = co_await std::move(supplements);
    co_return counts;
}

// Only `users` documents with role "coach" in the gym are read. The branch filter is added only
// when a branch is given, so a missing branch lists every coach of the gym.
QCoro::Task<std::vector<CoachEntry>> fetchCoaches(QString tenantId, std::optional<QString> branch) {
    cloud::Query query = cloud::Store::instance()
                             .collection("users")
                             .where("tenantId", cloud::Op::Equal, tenantId.toStdString())
                             .where("role", cloud::Op::Equal, std::string("coach"));
    if (branch)
        query = query.where("branch", cloud::Op::Equal, branch->toStdString());
    const auto snapshot = co_await query.get();
    std::vector<CoachEntry> coaches;
    for (const auto& document : snapshot.documents)
        coaches.push_back({QString::fromStdString(document.id), textOf(document.get("name"))});
    co_return coaches;
}

// A stale ticket leaves the current list untouched and answers false, which tells the caller not
// to refresh the coach box.
bool CoachListState::deliver(int ticket, std::vector<CoachEntry> coaches) {
    if (!isLatest(ticket))
        return false;
    m_coaches = std::move(coaches);
    return true;
}

double parsePrice(const QString& text) {
    bool ok = false;
    const double value = QString(text).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// `llround` rounds halves away from zero, so 2.5 becomes "3" and 1234567.4 becomes "1,234,567" in
// an English locale.
QString formatAmount(double amount) {
    return QLocale().toString(static_cast<qlonglong>(std::llround(amount)));
}

// The texts and fonts are applied only at the end through retranslate and applyScale, because
// those touch every label and box and need all of them to exist.
AdminReportsScreen::AdminReportsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("billingCalculator"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    // The stretches of 1 on each side and 100 for the panel keep the panel, capped at
    // kMaxContentWidth, centred on wide windows.
    auto* centring = new QHBoxLayout(page);
    m_panel = new QWidget(page);
    m_panel->setMaximumWidth(kMaxContentWidth);
    centring->addStretch(1);
    centring->addWidget(m_panel, 100);
    centring->addStretch(1);
    auto* column = new QVBoxLayout(m_panel);

    m_title = new QLabel(m_panel);
    column->addWidget(m_title);

    // A range of 0 to 0 makes the bar an endless busy indicator. It is shown until the first
    // snapshot or error of the gym query arrives.
    m_tenantsLoading = new QProgressBar(m_panel);
    m_tenantsLoading->setRange(0, 0);
    m_tenantsLoading->setTextVisible(false);
    m_tenantsLoading->setMaximumHeight(4);
    column->addWidget(m_tenantsLoading);
    // The three boxes stay hidden until they have content: the gym box until the query answers,
    // the branch and coach boxes until a gym is chosen.
    m_tenantBox = new kit::DropDown(m_panel);
    m_tenantBox->setObjectName(QStringLiteral("tenantBox"));
    m_tenantBox->hide();
    column->addWidget(m_tenantBox);
    m_branchBox = new kit::DropDown(m_panel);
    m_branchBox->setObjectName(QStringLiteral("branchBox"));
    m_branchBox->hide();
    column->addWidget(m_branchBox);
    m_coachBox = new kit::DropDown(m_panel);
    m_coachBox->setObjectName(QStringLiteral("coachBox"));
    m_coachBox->hide();
    column->addWidget(m_coachBox);

    m_rangeTitle = new QLabel(m_panel);
    column->addWidget(m_rangeTitle);
    m_firstDay = kDefaultFirstDay;
    // Tomorrow by the toolkit clock, the same day selectDateRange uses as the last selectable day.
    m_lastDay = toolkit::Clock::now().addSecs(24 * 60 * 60).date();
    // Its glyph and dates keep together in reading order in either direction.
    auto* rangeButton = new kit::IconTextButton(m_panel);
    rangeButton->setTextColor(Theme::colors().primary);
    m_rangeButton = rangeButton;
    m_rangeButton->setObjectName(QStringLiteral("rangeButton"));
    Theme::setVariant(m_rangeButton, "outlined");
    m_rangeButton->setCursor(Qt::PointingHandCursor);
    m_rangeButton->setIcon(
        QIcon(app_icons::glyph(app_icons::Glyph::Calendar, Theme::colors().primary, 20, 2.0)));
    rangeButton->setTrailingIcon(
        QIcon(app_icons::glyph(app_icons::Glyph::Edit, Theme::colors().primary, 20, 2.0)));
    connect(m_rangeButton, &QPushButton::clicked, this, [this] { selectDateRange(); });
    column->addWidget(m_rangeButton);
    showRange();

    m_pricesTitle = new QLabel(m_panel);
    column->addWidget(m_pricesTitle);
    auto* prices = new QGridLayout();
    // Each field sits in row 1 under its label in row 0 of column `at`. The label is handed back
    // through the reference so that retranslate can set its text later.
    const auto priceField = [this, prices](const char* id, int at, QLabel*& label) {
        label = new QLabel(m_panel);
        label->setAlignment(Qt::AlignCenter);
        auto* field = new QLineEdit(m_panel);
        field->setObjectName(QString::fromLatin1(id));
        field->setAlignment(Qt::AlignCenter);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Editing a price redraws the amounts at once from the counts already stored, without
        // counting again.
        connect(field, &QLineEdit::textChanged, this, &AdminReportsScreen::updateBill);
        prices->addWidget(label, 0, at);
        prices->addWidget(field, 1, at);
        return field;
    };
    m_programPrice = priceField("programPriceField", 0, m_programPriceLabel);
    m_dietPrice = priceField("dietPriceField", 1, m_dietPriceLabel);
    m_supplementPrice = priceField("supplementPriceField", 2, m_supplementPriceLabel);
    column->addLayout(prices);

    m_calculate = new QPushButton(m_panel);
    m_calculate->setObjectName(QStringLiteral("calculateButton"));
    connect(m_calculate, &QPushButton::clicked, this, [this] { calculateBill(); });
    column->addWidget(m_calculate);

    m_bill = new QFrame(m_panel);
    m_bill->setObjectName(QStringLiteral("billCard"));
    m_bill->setFrameShape(QFrame::StyledPanel);
    auto* billColumn = new QVBoxLayout(m_bill);
    m_billTitle = new QLabel(m_bill);
    billColumn->addWidget(m_billTitle);
    const auto billLine = [this, billColumn](const char* id, const QColor& color) {
        auto* line = new QLabel(m_bill);
        line->setObjectName(QString::fromLatin1(id));
        kit::setTextColor(line, color);
        billColumn->addWidget(line);
        return line;
    };
    m_programLine = billLine("programBillLine", kit::blue());
    m_dietLine = billLine("dietBillLine", kit::green());
    m_supplementLine = billLine("supplementBillLine", kit::orange());
    m_totalLine = new QLabel(m_bill);
    m_totalLine->setObjectName(QStringLiteral("totalLine"));
    billColumn->addWidget(m_totalLine);
    m_copy = new QPushButton(m_bill);
    m_copy->setObjectName(QStringLiteral("copyInvoiceButton"));
    connect(m_copy, &QPushButton::clicked, this, &AdminReportsScreen::shareInvoice);
    billColumn->addWidget(m_copy);
    // The card stays hidden until a calculation lands; hideBill hides it again on every change of
    // choice.
    m_bill->hide();
    column->addWidget(m_bill);
    column->addStretch(1);

    // `activated` fires only when the user picks an item, so the programmatic index changes made
    // while refilling the boxes do not reach these handlers.
    connect(m_tenantBox, &QComboBox::activated, this, &AdminReportsScreen::onTenantChosen);
    connect(m_branchBox, &QComboBox::activated, this, &AdminReportsScreen::onBranchChosen);
    connect(m_coachBox, &QComboBox::activated, this, &AdminReportsScreen::onCoachChosen);

    // The listener stays active as long as m_tenantQuery holds its registration. Each snapshot
    // replaces m_tenants and rebuilds the gym box in the same order, so box index i always refers
    // to m_tenants[i].
    m_tenantQuery =
        cloud::Store::instance()
            .collection("tenants")
            .orderBy("brandName")
            .listen(
                this,
                [this](const cloud::QuerySnapshot& snapshot) {
                    m_tenants = snapshot.documents;
                    m_tenantsLoading->hide();
                    m_tenantBox->show();
                    const QSignalBlocker blocker(m_tenantBox);
                    m_tenantBox->clear();
                    for (const auto& document : m_tenants)
                        m_tenantBox->addItem(gymName(textOf(document.get("brandName"))),
                                             QString::fromStdString(document.id));
                    // Reselects the chosen gym by id. If that gym is no longer listed, findData
                    // gives -1 and the box shows no selection, while m_tenantId keeps its value.
                    m_tenantBox->setCurrentIndex(m_tenantId ? m_tenantBox->findData(*m_tenantId) : -1);
                },
                [this](const cloud::CloudError& error) {
                    // On failure the gym list is emptied but the box is still shown, so the
                    // loading bar does not stay up forever.
                    qDebug() << "tenants query failed:" << error.what();
                    m_tenants.clear();
                    m_tenantsLoading->hide();
                    m_tenantBox->clear();
                    m_tenantBox->show();
                });

    retranslate();
    applyScale();
}

AdminReportsScreen::~AdminReportsScreen() = default;

// A change of direction redraws the period text, whose order depends on the layout direction. A
// change of language rebuilds every translated text.
void AdminReportsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        showRange();
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void AdminReportsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

// Also used to switch the calculate button between its label and "…" while busy. It refills the
// branch and coach boxes because their first items are translated texts.
void AdminReportsScreen::retranslate() {
    using toolkit::tr;
    m_title->setText(tr(QStringLiteral("reports_settings_title")));
    m_tenantBox->setPlaceholderText(tr(QStringLiteral("select_tenant_hint")));
    m_rangeTitle->setText(tr(QStringLiteral("date_range_title")));
    m_pricesTitle->setText(tr(QStringLiteral("prices_title")) + QStringLiteral(" (") +
                           tr(QStringLiteral("currency")) + QStringLiteral(")"));
    m_programPriceLabel->setText(tr(QStringLiteral("price_program")));
    m_dietPriceLabel->setText(tr(QStringLiteral("price_diet")));
    m_supplementPriceLabel->setText(tr(QStringLiteral("price_supplement")));
    m_billTitle->setText(tr(QStringLiteral("bill_summary_title")));
    kit::setShownText(m_copy, tr(QStringLiteral("copy_invoice_btn")));
    kit::setShownText(m_calculate, m_busy ? QStringLiteral("…") : tr(QStringLiteral("calculate_btn")));
    fillBranches();
    fillCoaches();
    updateBill();
}

// Reads the scale again on each call, so a resize that changes the scale also resizes every
// heading and bill line.
void AdminReportsScreen::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    m_title->setFont(Theme::headline(scale));
    m_rangeTitle->setFont(Theme::titleMedium(scale));
    m_pricesTitle->setFont(Theme::titleMedium(scale));
    m_billTitle->setFont(Theme::titleLarge(scale));
    for (QLabel* line : {m_programLine, m_dietLine, m_supplementLine})
        line->setFont(Theme::bodyLarge(scale));
    m_totalLine->setFont(Theme::titleMedium(scale));
}

// Raising m_calculation makes any calculation still running drop its result when it compares its
// number. The counts themselves are kept.
void AdminReportsScreen::hideBill() {
    m_billShown = false;
    ++m_calculation;
    m_bill->hide();
}

// The index is checked against m_tenants because the box can hold no item or be out of step for a
// moment. Branch entries that are not strings are skipped.
void AdminReportsScreen::onTenantChosen(int index) {
    if (index < 0 || index >= static_cast<int>(m_tenants.size()))
        return;
    const auto& document = m_tenants[static_cast<std::size_t>(index)];
    m_tenantId = QString::fromStdString(document.id);
    m_brandName = textOf(document.get("brandName"));
    m_branches.clear();
    if (const auto* branches = document.get("branches").getIf<cloud::EncodableList>())
        for (const auto& branch : *branches)
            if (const auto* text = branch.getIf<std::string>())
                m_branches << QString::fromStdString(*text);
    m_branch.reset();
    m_coachId.reset();
    m_coachName.clear();
    // Emptying the list first means the coach box shows only "all coaches" until fetchCoachList
    // delivers the new gym's coaches.
    m_coachList.clear();
    hideBill();
    fillBranches();
    fillCoaches();
    m_branchBox->show();
    m_coachBox->show();
    fetchCoachList();
}

void AdminReportsScreen::onBranchChosen(int index) {
    // Box item 0 is "all branches", so box index i refers to m_branches[i - 1].
    m_branch = index > 0 ? std::optional<QString>(m_branches.value(index - 1)) : std::nullopt;
    hideBill();
    fetchCoachList();
}

// Item 0 means all coaches, and coach k sits at box index k + 1. A coach without a name is stored
// under the translated unknown-coach text, which is what the invoice shows.
void AdminReportsScreen::onCoachChosen(int index) {
    const auto& coaches = m_coachList.coaches();
    if (index > 0 && index <= static_cast<int>(coaches.size())) {
        const auto& coach = coaches[static_cast<std::size_t>(index - 1)];
        m_coachId = coach.id;
        m_coachName = coach.name.isEmpty() ? toolkit::tr(QStringLiteral("coach_unknown")) : coach.name;
    } else {
        m_coachId.reset();
        m_coachName.clear();
    }
    hideBill();
}

// The QPointer detects the screen being destroyed while the picker is open. A cancelled picker
// answers nothing and leaves the period and the bill as they were.
QCoro::Task<> AdminReportsScreen::selectDateRange() {
    QPointer<AdminReportsScreen> self(this);
    const QDate lastSelectable = toolkit::Clock::now().addSecs(24 * 60 * 60).date();
    const toolkit::DateRange current{m_firstDay, m_lastDay};
    const std::optional<toolkit::DateRange> picked = co_await toolkit::pickDateRange(
        this, kFirstSelectableDay, lastSelectable, current, ScaleContext::of(this).scale);
    if (!self || !picked)
        co_return;
    m_firstDay = picked->start;
    m_lastDay = picked->end;
    showRange();
    hideBill();
}

void AdminReportsScreen::showRange() {
    kit::setShownText(m_rangeButton, periodText(m_firstDay, m_lastDay, layoutDirection()));
}

// If the kept branch is not among the gym's branches, indexOf gives -1 and the box falls back to
// item 0.
void AdminReportsScreen::fillBranches() {
    const QSignalBlocker blocker(m_branchBox);
    m_branchBox->clear();
    m_branchBox->addItem(toolkit::tr(QStringLiteral("all_branches")));
    QFont bold = m_branchBox->font();
    bold.setBold(true);
    m_branchBox->setItemData(0, bold, Qt::FontRole);
    m_branchBox->addItems(m_branches);
    m_branchBox->setCurrentIndex(m_branch ? m_branches.indexOf(*m_branch) + 1 : 0);
}

// The kept coach is reselected by id if the new list contains it; otherwise the box shows item 0.
void AdminReportsScreen::fillCoaches() {
    const QSignalBlocker blocker(m_coachBox);
    m_coachBox->clear();
    m_coachBox->addItem(toolkit::tr(QStringLiteral("all_coaches")));
    QFont bold = m_coachBox->font();
    bold.setBold(true);
    m_coachBox->setItemData(0, bold, Qt::FontRole);
    int current = 0;
    for (const auto& coach : m_coachList.coaches()) {
        m_coachBox->addItem(coach.name.isEmpty() ? toolkit::tr(QStringLiteral("coach_unknown")) : coach.name,
                            coach.id);
        if (m_coachId && coach.id == *m_coachId)
            current = m_coachBox->count() - 1;
    }
    m_coachBox->setCurrentIndex(current);
}

// The ticket is taken before the await, so a later gym or branch choice supersedes this request
// even if its own answer arrives first. A failure is only logged and leaves the previous list in
// place.
QCoro::Task<> AdminReportsScreen::fetchCoachList() {
    if (!m_tenantId)
        co_return;
    const int ticket = m_coachList.request();
    QPointer<AdminReportsScreen> self(this);
    try {
        auto coaches = co_await fetchCoaches(*m_tenantId, m_branch);
        if (!self)
            co_return;
        if (!m_coachList.deliver(ticket, std::move(coaches)))
            co_return;
        // Any newly delivered list drops the chosen coach, so the coach box returns to "all
        // coaches".
        m_coachId.reset();
        m_coachName.clear();
        fillCoaches();
        emit coachesLoaded();
    } catch (const std::exception& error) {
        if (self)
            qDebug() << "coach list failed:" << error.what();
    }
}

// Without a gym it only shows an error. While a calculation runs, further clicks are ignored. The
// scope and period are copied before the first await, so choices made meanwhile do not change what
// this run counts.
QCoro::Task<> AdminReportsScreen::calculateBill() {
    if (!m_tenantId) {
        if (auto* bar = toolkit::MessageBar::of(this))
            bar->showMessage(toolkit::MessageKind::Error, toolkit::tr(QStringLiteral("error_select_tenant")));
        co_return;
    }
    if (m_busy)
        co_return;
    BillingScope scope{*m_tenantId, m_branch, {}, m_coachId};
    const BillingPeriod period = billingPeriod(m_firstDay, m_lastDay);
    m_busy = true;
    m_calculate->setEnabled(false);
    retranslate();
    const int calculation = ++m_calculation;
    QPointer<AdminReportsScreen> self(this);
    try {
        // Only a branch scope without a coach needs the coach ids; a chosen coach or the whole gym
        // is counted directly.
        if (scope.branch && !scope.coachId) {
            // The branch's coaches are read afresh, so that the bill never rests on a list still loading.
            const auto coaches = co_await fetchCoaches(scope.tenantId, scope.branch);
            for (const auto& coach : coaches)
                scope.branchCoachIds << coach.id;
        }
        const BillCounts counts = co_await countBill(scope, period);
        if (!self)
            co_return;
        // The result lands only if no hideBill call or newer calculation raised the number since
        // this run began; otherwise it is dropped silently.
        if (calculation == m_calculation) {
            m_counts = counts;
            m_billShown = true;
            m_bill->show();
            updateBill();
            emit billCalculated();
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qDebug() << "Count Error: " << error.what();
        if (auto* bar = toolkit::MessageBar::of(this))
            bar->showMessage(toolkit::MessageKind::Error, toolkit::tr(QStringLiteral("calculation_error")),
                             kCalculationErrorMs);
    }
    // Reached after both success and a caught failure, so the button is always re-enabled while
    // the screen still exists.
    m_busy = false;
    m_calculate->setEnabled(true);
    retranslate();
}

// Twelve plans at a typed "1,250" give 15000; unparsable text prices the line at 0.
double AdminReportsScreen::amount(std::int64_t count, const QLineEdit* price) const {
    return static_cast<double>(count) * parsePrice(price->text());
}

// The unrounded amounts are summed and rounded once. With counts of 1 and every price at 0.4, each
// line shows 0 but the total is 1.2, shown as "1".
QString AdminReportsScreen::calculateTotal() const {
    return formatAmount(amount(m_counts.programs, m_programPrice) + amount(m_counts.diets, m_dietPrice) +
                        amount(m_counts.supplements, m_supplementPrice));
}

// Each line shows the translated kind, then "count × typed price currency" and, after a tab, the
// rounded amount. The price appears exactly as typed, not as parsed.
void AdminReportsScreen::updateBill() {
    using toolkit::tr;
    const QString currency = tr(QStringLiteral("currency"));
    const auto line = [&](QLabel* label, const char* key, std::int64_t count, const QLineEdit* price) {
        label->setText(QStringLiteral("%1\n%2 × %3 %4\t%5")
                           .arg(tr(QString::fromLatin1(key)), QString::number(count), price->text(), currency,
                                formatAmount(amount(count, price))));
    };
    line(m_programLine, "invoice_programs", m_counts.programs, m_programPrice);
    line(m_dietLine, "invoice_diets", m_counts.diets, m_dietPrice);
    line(m_supplementLine, "invoice_supplements", m_counts.supplements, m_supplementPrice);
    m_totalLine->setText(tr(QStringLiteral("total_due")) + QStringLiteral(": ") + calculateTotal() +
                         QStringLiteral(" ") + currency);
}

// Asterisks surround the parts to be shown in bold by the chat service. The branch and coach lines
// use the values stored by the last choices, not the counts' own scope.
QString AdminReportsScreen::invoiceText() const {
    using toolkit::tr;
    const QString currency = tr(QStringLiteral("currency"));
    // The separator rule of 24 dashes is used three times: before the sections, before the total
    // and after it.
    const QString rule = QString(24, QLatin1Char('-'));
    QString text = QStringLiteral("*") + tr(QStringLiteral("invoice_header")) + QStringLiteral(" - ") +
                   gymName(m_brandName) + QStringLiteral("*\n🏢 ");
    text += m_branch ? tr(QStringLiteral("invoice_branch")) + QStringLiteral(": ") + *m_branch
                     : tr(QStringLiteral("all_branches"));
    text += QStringLiteral("\n👤 ");
    text += m_coachId ? tr(QStringLiteral("invoice_coach")) + QStringLiteral(": ") + m_coachName
                      : tr(QStringLiteral("all_coaches"));
    // Each date set apart, so that an Arabic sentence neither reorders its digits nor swaps the two days.
    text += QStringLiteral("\n📅 ") + tr(QStringLiteral("invoice_period")) + QStringLiteral(": ") +
            isoDateText(m_firstDay) + QStringLiteral(" -> ") + isoDateText(m_lastDay);
    const auto section = [&](const QString& opening, const char* key, std::int64_t count,
                             const QLineEdit* price) {
        return opening + tr(QString::fromLatin1(key)) + QStringLiteral(":*\n") +
               tr(QStringLiteral("invoice_count")) + QStringLiteral(": ") + QString::number(count) +
               QStringLiteral("\n") + tr(QStringLiteral("invoice_price")) + QStringLiteral(": ") +
               formatAmount(amount(count, price)) + QStringLiteral(" ") + currency;
    };
    text += QStringLiteral("\n\n") + rule + QStringLiteral("\n");
    text += section(QStringLiteral("🏋️♂️ *"), "invoice_programs", m_counts.programs, m_programPrice);
    text += section(QStringLiteral("\n\n🥗 *"), "invoice_diets", m_counts.diets, m_dietPrice);
    text +=
        section(QStringLiteral("\n\n💊 *"), "invoice_supplements", m_counts.supplements, m_supplementPrice);
    text += QStringLiteral("\n") + rule + QStringLiteral("\n💰 *") + tr(QStringLiteral("total_due")) +
            QStringLiteral(": ") + calculateTotal() + QStringLiteral(" ") + currency + QStringLiteral("*\n") +
            rule + QStringLiteral("\n") + tr(QStringLiteral("invoice_footer")) + QStringLiteral("\n");
    return text;
}

// The dialog deletes itself when closed. Its text is read-only but selectable, so the invoice can
// be copied from it.
void AdminReportsScreen::shareInvoice() {
    const double scale = ScaleContext::of(this).scale;
    auto* dialog = new toolkit::OverlayDialog(this, scale);
    dialog->setObjectName(QStringLiteral("invoiceDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const bool rtl = dialog->layoutDirection() == Qt::RightToLeft;
    auto* title = new QLabel(toolkit::tr(QStringLiteral("invoice_dialog_title")), dialog);
    title->setObjectName(QStringLiteral("invoiceTitle"));
    title->setFont(Theme::titleLarge(scale));
    // The side is chosen explicitly from the dialog's direction; AlignAbsolute stops Qt from
    // mirroring that choice a second time in right-to-left layouts.
    title->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    dialog->cardLayout()->addWidget(title);
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("invoiceText"));
    // Every line runs in the page's direction, whatever its first word.
    QTextOption option = text->document()->defaultTextOption();
    option.setTextDirection(dialog->layoutDirection());
    option.setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    text->document()->setDefaultTextOption(option);
    text->setPlainText(invoiceText());
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(Theme::bodyMedium(scale));
    // Both minimum sizes go through kit::px so that they grow with the same scale as the fonts.
    text->setMinimumHeight(kit::px(320, scale));
    dialog->card()->setMinimumWidth(kit::px(480, scale));
    dialog->cardLayout()->addWidget(text, 1);
    auto* close = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("close"))), dialog);
    close->setObjectName(QStringLiteral("closeInvoiceButton"));
    Theme::setVariant(close, "text");
    // `reject` closes the dialog, and with WA_DeleteOnClose set that also deletes it together with
    // its child widgets.
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setButtons({close});
    dialog->open();
}

}  // namespace torvel

#include "moc_billing_calculator_view.cpp"
