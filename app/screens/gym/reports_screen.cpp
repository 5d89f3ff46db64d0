/*
 * Builds the reports tab: four filter drop-downs, a date-range button, search and PDF buttons, a
 * result count, and a scrolling list of result cards that loads further pages as it nears its
 * bottom. The drop-downs edit m_filters; a search copies them into m_pager, fetchData appends each
 * page to m_results, and refreshResults adds cards only for rows not yet shown. loadInitialData
 * reads the gym's branches, logo and brand name and its coaches once, and the branch and coach
 * lists are filled from them. The PDF button builds summary rows for the running search and hands
 * them to PdfServiceGym under a blocking overlay, while m_loading, m_loadingMore and m_makingPdf
 * keep the asynchronous work from overlapping.
 */
#include "app/screens/gym/reports_screen.h"

#include "app/screens/gym/gym_widgets.h"

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/services/pdf_service_gym.h"
#include "app/utils/app_icons.h"
#include "app/utils/assets.h"
#include "app/utils/date_text.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/drop_down.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shown_text.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/pickers.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using app_icons::Glyph;
using gym::alignWithPage;
using gym::textAt;

namespace {

// A list row's date: a store timestamp as "yyyy-MM-dd", a text up to its first "T".
QString rowDate(const cloud::EncodableMap& row, bool player) {
    // Players try joinedAt, then createdAt; plans use startDate only.
    static const char* const kPlayerKeys[] = {"joinedAt", "createdAt"};
    static const char* const kPlanKeys[] = {"startDate"};
    const auto keys = player ? QList<const char*>(std::begin(kPlayerKeys), std::end(kPlayerKeys))
                             : QList<const char*>(std::begin(kPlanKeys), std::end(kPlanKeys));
    for (const char* key : keys) {
        const auto found = row.find(cloud::EncodableValue(key));
        // A missing or null key falls through to the next one.
        if (found == row.end() || found->second.isNull())
            continue;
        if (const auto* stamp = found->second.getIf<cloud::Timestamp>())
            return QDateTime::fromMSecsSinceEpoch(stamp->toMilliseconds())
                .toString(QStringLiteral("yyyy-MM-dd"));
        // Text is cut at its first T, so a value shaped like yyyy-MM-ddThh:mm:ss shows its date
        // part; text without a T is shown whole.
        if (const auto* text = found->second.getIf<std::string>())
            return QString::fromStdString(*text).section(QLatin1Char('T'), 0, 0);
        // The first present key decides: a value that is neither timestamp nor text gives an empty
        // date without trying a later key.
        return {};
    }
    return {};
}

// Any type other than the three plan collections shows the person glyph.
Glyph glyphOf(const QString& type) {
    if (type == QStringLiteral("programs"))
        return Glyph::Fitness;
    if (type == QStringLiteral("diets"))
        return Glyph::Diet;
    if (type == QStringLiteral("supplements"))
        return Glyph::Medication;
    return Glyph::Person;
}

QCoro::Task<cloud::DocumentSnapshot> readReportDocument(std::string path) {
    co_return co_await cloud::Store::instance().doc(path).get();
}

QCoro::Task<cloud::QuerySnapshot> readReportQuery(cloud::Query query) {
    co_return co_await query.get();
}

// The trailing member name of a plan row: nothing while it loads, the name, or "..." without one.
QCoro::Task<> fillPlayerName(QPointer<QLabel> label, QString playerId) {
    // The label is held by QPointer because clearRows can delete the row while the read is
    // pending; the name is then dropped.
    QString name;
    try {
        const std::string path = "players/" + playerId.toStdString();
        const cloud::DocumentSnapshot player = co_await readReportDocument(path);
        name = player.exists ? textAt(player.data, "name") : QString();
    } catch (const std::exception&) {
    }
    // Read errors were swallowed above and end in the same "..." fallback as a missing player.
    if (label)
        label->setText(name.isEmpty() ? QStringLiteral("...") : name);
}

// kTypes and kStatuses are the combo item data in item order, and retranslate indexes kTypeKeys
// and kStatusKeys with the same item index, so each pair must keep the same length and order.
const char* const kTypes[] = {"players", "programs", "diets", "supplements"};
const char* const kTypeKeys[] = {"type_players", "type_courses", "type_diets", "type_supplements"};
const char* const kStatuses[] = {"all", "active", "expired"};
const char* const kStatusKeys[] = {"status_all", "status_active_green", "status_expired_red"};

}  // namespace

ReportsScreen::ReportsScreen(QString gymId, QWidget* parent)
    : QWidget(parent), m_gymId(std::move(gymId)), m_pager(m_gymId) {
    setObjectName(QStringLiteral("reportsScreen"));
    m_scale = ScaleContext::of(this).scale;
    const QDateTime now = toolkit::Clock::now();
    // The default period starts 2592000 seconds, thirty days, before now and ends now.
    m_filters.start = now.addSecs(-2592000);
    m_filters.end = now;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("reportsContent"));
    outer->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);

    m_filtersGrid = new QGridLayout;
    auto combo = [this](const char* name) {
        auto* box = new kit::DropDown(m_content);
        box->setObjectName(QString::fromLatin1(name));
        box->setFocusPolicy(Qt::StrongFocus);
        // Lets each box shrink to about six characters instead of sizing to its longest item.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
        return box;
    };
    auto caption = [this](const char* name) {
        auto* label = new QLabel(m_content);
        label->setObjectName(QString::fromLatin1(name));
        kit::setTextColor(label, kit::grey(700));
        return label;
    };
    m_typeLabel = caption("typeLabel");
    m_statusLabel = caption("statusLabel");
    m_branchLabel = caption("branchLabel");
    m_coachLabel = caption("coachLabel");
    m_type = combo("typeFilter");
    m_status = combo("statusFilter");
    m_branch = combo("branchFilter");
    m_coach = combo("coachFilter");
    // Items get empty text and their filter value as data; retranslate fills in the texts.
    for (const char* type : kTypes)
        m_type->addItem(QString(), QString::fromLatin1(type));
    for (const char* status : kStatuses)
        m_status->addItem(QString(), QString::fromLatin1(status));
    column->addLayout(m_filtersGrid);

    auto* actions = new QHBoxLayout;
    m_range = new kit::IconTextButton(m_content);
    m_range->setObjectName(QStringLiteral("dateRangeButton"));
    actions->addWidget(m_range, 2);
    m_search = new kit::IconTextButton(m_content);
    m_search->setObjectName(QStringLiteral("searchButton"));
    m_pdf = new kit::IconTextButton(m_content);
    m_pdf->setObjectName(QStringLiteral("pdfButton"));
    // The spinner sits inside the PDF button, centred between two stretches, and replaces its icon
    // while a PDF is being made.
    auto* pdfRow = new QHBoxLayout(m_pdf);
    pdfRow->setContentsMargins(0, 0, 0, 0);
    m_pdfSpinner = new Spinner(kit::white(), kit::px(16, m_scale), m_pdf);
    m_pdfSpinner->hide();
    pdfRow->addStretch();
    pdfRow->addWidget(m_pdfSpinner);
    pdfRow->addStretch();
    actions->addWidget(m_search, 1);
    actions->addWidget(m_pdf, 1);
    column->addLayout(actions);

    auto* divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("reportsDivider"));
    column->addWidget(divider);

    m_count = new QLabel(m_content);
    m_count->setObjectName(QStringLiteral("resultsCount"));
    column->addWidget(m_count);
    m_empty = new QLabel(m_content);
    m_empty->setObjectName(QStringLiteral("noResultsText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    kit::setTextColor(m_empty, kit::grey());
    column->addWidget(m_empty, 1);
    m_list = new QScrollArea(m_content);
    m_list->setObjectName(QStringLiteral("resultsList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // m_rowsColumn always ends with a stretch; cards and the spinner row are inserted before it,
    // and refreshResults counts on that.
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("resultRows"));
    m_rowsColumn = new QVBoxLayout(m_rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->addStretch();
    m_list->setWidget(m_rows);
    column->addWidget(m_list, 1);

    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("pdfOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground, true);
    m_overlay->setStyleSheet(
        QStringLiteral("#pdfOverlay { background: %1; }").arg(kit::css(kit::blackAlpha(0.54))));
    auto* overlayColumn = new QVBoxLayout(m_overlay);
    overlayColumn->addStretch();
    overlayColumn->addWidget(new Spinner(kit::white(), kit::px(36, m_scale), m_overlay), 0, Qt::AlignCenter);
    m_overlayText = new QLabel(m_overlay);
    m_overlayText->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_overlayText, kit::white());
    overlayColumn->addWidget(m_overlayText);
    overlayColumn->addStretch();
    m_overlay->hide();

    // Changing the type starts a new search at once; status, branch and coach only change
    // m_filters until Search is pressed.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        m_filters.type = m_type->itemData(index).toString();
        generateReport();
    });
    connect(m_status, &QComboBox::activated, this,
            [this](int index) { m_filters.status = m_status->itemData(index).toString(); });
    connect(m_branch, &QComboBox::activated, this, [this](int index) {
        const QVariant branch = m_branch->itemData(index);
        // The "all" item has no data, so an invalid QVariant means no branch; a new branch also
        // clears the coach and refills the coach list with that branch's coaches.
        m_filters.branch = branch.isValid() ? std::optional<QString>(branch.toString()) : std::nullopt;
        m_filters.coach.reset();
        fillCoaches();
    });
    connect(m_coach, &QComboBox::activated, this, [this](int index) {
        const QVariant coach = m_coach->itemData(index);
        m_filters.coach = coach.isValid() ? std::optional<QString>(coach.toString()) : std::nullopt;
    });
    connect(m_range, &QPushButton::clicked, this, [this] { pickRange(); });
    connect(m_search, &QPushButton::clicked, this, &ReportsScreen::generateReport);
    connect(m_pdf, &QPushButton::clicked, this, [this] { downloadSummaryReport(); });
    // Scrolling and a change of the list's range (cards added, window resized) can both bring the
    // bottom within reach, so both check for the next page.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportsScreen::fetchNextBatch);
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ReportsScreen::fetchNextBatch);

    applyScale();
    retranslate();
    // refreshResults runs before any data so the empty text shows; loadInitialData is started
    // without awaiting and fills the branch and coach lists when it ends.
    refreshResults();
    loadInitialData();
}

ReportsScreen::~ReportsScreen() = default;

QCoro::Task<> ReportsScreen::loadInitialData() {
    // Every await below is followed by a check of self, since the screen can be destroyed while
    // the read is pending.
    QPointer<ReportsScreen> self(this);
    m_loading = true;
    const std::string gymPath = "tenants/" + m_gymId.toStdString();
    const std::string gymId = m_gymId.toStdString();
    try {
        const cloud::DocumentSnapshot gym = co_await readReportDocument(gymPath);
        if (!self)
            co_return;
        // Branches are replaced only when the gym document exists; list items that are not text
        // are skipped.
        if (gym.exists) {
            m_branches.clear();
            const auto found = gym.data.find(cloud::EncodableValue("branches"));
            if (found != gym.data.end()) {
                if (const auto* list = found->second.getIf<cloud::EncodableList>()) {
                    for (const auto& item : *list) {
                        if (const auto* text = item.getIf<std::string>())
                            m_branches << QString::fromStdString(*text);
                    }
                }
            }
            m_logoUrl = textAt(gym.data, "logoUrl");
            const QString brand = textAt(gym.data, "brandName");
            m_brandName = brand.isEmpty() ? toolkit::tr(QStringLiteral("gym_default_name")) : brand;
        }
        // Coaches are this tenant's users with role coach; their document id is the id the coach
        // filter sends as coachId.
        const cloud::Query coachQuery =
            cloud::Store::instance()
                .collection("users")
                .where("tenantId", cloud::Op::Equal, cloud::EncodableValue(gymId))
                .where("role", cloud::Op::Equal, cloud::EncodableValue(std::string("coach")));
        const cloud::QuerySnapshot coaches = co_await readReportQuery(coachQuery);
        if (!self)
            co_return;
        m_coaches.clear();
        for (const auto& coach : coaches.documents) {
            const QString name = textAt(coach.data, "name");
            m_coaches << gym::ReportCoach{QString::fromStdString(coach.id),
                                          name.isEmpty() ? toolkit::tr(QStringLiteral("no_name")) : name,
                                          textAt(coach.data, "branch")};
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Error: ") + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // A failure was only logged, so the screen still marks itself loaded and fills its lists with
    // whatever was read before the error.
    m_loading = false;
    m_initialLoaded = true;
    fillBranches();
    fillCoaches();
    refreshResults();
}

void ReportsScreen::generateReport() {
    m_loading = true;
    m_loadingMore = false;
    // Emptying m_results makes the shown-card count exceed it, so refreshResults removes the old
    // cards; m_loading keeps the list and its spinner visible meanwhile.
    m_results.clear();
    // The pager copies the filters and coaches, so later drop-down changes do not alter this
    // search's further pages.
    m_pager.start(m_filters, m_coaches);
    refreshResults();
    // fetchData is started without awaiting; the click handler returns at once.
    fetchData(false);
}

QCoro::Task<> ReportsScreen::fetchData(bool more) {
    QPointer<ReportsScreen> self(this);
    // Only further pages set m_loadingMore, which stops fetchNextBatch from starting a second read
    // meanwhile.
    if (more)
        m_loadingMore = true;
    gym::ReportPager::Page page;
    bool failed = false;
    try {
        const std::function<QDateTime()> clock = [] { return toolkit::Clock::now(); };
        page = co_await m_pager.next(clock);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Query Error: ") + QString::fromUtf8(error.what());
        failed = true;
    }
    if (!self || page.stale)
        co_return;  // a newer search owns the list and its flags
    // A failed read still clears the loading flags below, so scrolling or searching can try again.
    if (failed)
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("firebase_index_error")));
    // Rows are moved into m_results; refreshResults then builds cards only for those past the ones
    // already shown.
    for (auto& row : page.rows)
        m_results.push_back(std::move(row));
    m_loading = false;
    m_loadingMore = false;
    refreshResults();
    // Rows that do not fill the list give nothing to scroll: the next page comes by itself then.
    if (!failed)
        QTimer::singleShot(0, this, &ReportsScreen::fetchNextBatch);
}

void ReportsScreen::fetchNextBatch() {
    QScrollBar* bar = m_list->verticalScrollBar();
    // Nothing is fetched while a search or a page is loading, once the search has no more pages,
    // or while no rows have arrived yet.
    if (m_loading || m_loadingMore || !m_pager.hasMore() || m_results.empty())
        return;
    // Fetches only when the view is within 200 pixels, scaled by kit::px, of the bottom of the
    // list.
    if (bar->maximum() - bar->value() > kit::px(200, m_scale))
        return;
    fetchData(true);
}

QCoro::Task<> ReportsScreen::downloadSummaryReport() {
    // m_makingPdf drops a second click while a PDF is being made.
    if (m_makingPdf)
        co_return;
    QPointer<ReportsScreen> self(this);
    m_makingPdf = true;
    showOverlay(true);
    // The summary covers what the list shows: the filters of the running search, else those chosen.
    const gym::ReportFilters filters = m_pager.started() ? m_pager.filters() : m_filters;
    // The coaches, gym id and time are copied before the await, so the summary uses the values of
    // the moment of the click.
    const QList<gym::ReportCoach> coaches = m_coaches;
    const QString gymId = m_gymId;
    const QDateTime now = toolkit::Clock::now();
    try {
        const QList<QVariantMap> rows = co_await gym::summaryRows(gymId, filters, coaches, now);
        if (!self)
            co_return;
        // With no rows a warning shows for 4000 ms and no PDF is made.
        if (rows.isEmpty()) {
            toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                      QStringLiteral("لا توجد بيانات للفترة المحددة"), 4000);
        } else {
            // An empty logo URL is passed as no logo.
            const std::optional<QString> logo =
                m_logoUrl.isEmpty() ? std::nullopt : std::optional<QString>(m_logoUrl);
            const QString title = gym::summaryTitle(filters);
            const QString brand = m_brandName;
            const PdfSources sources = PdfSources::standard(assetsFolder());
            const std::optional<QString> path = co_await PdfServiceGym::saveSummaryReport(
                brand, filters.end, rows, logo, title, filters.start, sources);
            // A success message appears only when the service returns a path; with no path nothing
            // is shown.
            if (self && path)
                toolkit::MessageBar::show(
                    this, toolkit::MessageKind::Success,
                    toolkit::tr(QStringLiteral("pdf_success")) + QStringLiteral(": ") + *path);
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("PDF Error: ") + QString::fromUtf8(error.what());
        if (self)
            toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                      toolkit::tr(QStringLiteral("pdf_error")));
    }
    // The flag and overlay are reset after success, empty result or error alike, as long as the
    // screen still exists.
    if (!self)
        co_return;
    m_makingPdf = false;
    showOverlay(false);
}

QCoro::Task<> ReportsScreen::pickRange() {
    QPointer<ReportsScreen> self(this);
    // The picker opens on the current period; its selectable days lie between a fixed first and
    // last date.
    const toolkit::DateRange current{m_filters.start.date(), m_filters.end.date()};
    const QDate first(2025, 1, 1);
    const QDate last(2040, 1, 1);
    const std::optional<toolkit::DateRange> picked =
        co_await toolkit::pickDateRange(this, first, last, current, m_scale);
    if (!self || !picked)
        co_return;
    // Both ends are set to midnight; reportQuery adds a day to the end, so the whole last day is
    // searched.
    setDateRange(QDateTime(picked->start, QTime(0, 0)), QDateTime(picked->end, QTime(0, 0)));
}

void ReportsScreen::setDateRange(const QDateTime& start, const QDateTime& end) {
    m_filters.start = start;
    m_filters.end = end;
    // Only the button text is refreshed; the new period takes effect at the next search.
    retranslate();
}

QStringList ReportsScreen::resultIds() const {
    QStringList ids;
    // Document ids of the listed rows, in list order.
    for (const auto& row : m_results)
        ids << QString::fromStdString(row.id);
    return ids;
}

void ReportsScreen::fillBranches() {
    m_branch->clear();
    // The first item carries no data and stands for every branch.
    m_branch->addItem(toolkit::tr(QStringLiteral("branch_all")));
    for (const QString& branch : m_branches)
        m_branch->addItem(branch, branch);
    // A remembered branch not found in the list gives index -1, which std::max turns into the
    // first item.
    m_branch->setCurrentIndex(m_filters.branch ? std::max(0, m_branch->findData(*m_filters.branch)) : 0);
}

void ReportsScreen::fillCoaches() {
    m_coach->clear();
    m_coach->addItem(toolkit::tr(QStringLiteral("coach_all")));
    for (const gym::ReportCoach& coach : m_coaches) {
        // With a branch chosen only its coaches are offered; without one, every coach is.
        if (!m_filters.branch || coach.branch == *m_filters.branch)
            m_coach->addItem(coach.name, coach.id);
    }
    m_coach->setCurrentIndex(m_filters.coach ? std::max(0, m_coach->findData(*m_filters.coach)) : 0);
}

QString ReportsScreen::coachName(const QString& id) const {
    for (const gym::ReportCoach& coach : m_coaches) {
        if (coach.id == id)
            return coach.name;
    }
    return toolkit::tr(QStringLiteral("coach_unknown"));
}

void ReportsScreen::clearRows() {
    // takeAt removes every item, cards, spinner row and stretch alike; their widgets are deleted
    // and the stretch is added again so the column still ends with it.
    while (QLayoutItem* item = m_rowsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The spinner row was deleted with the other widgets, so only the pointer is reset.
    m_moreRow = nullptr;
    m_rowsColumn->addStretch();
}

void ReportsScreen::refreshResults() {
    // The list stays visible while a search loads even with no rows, so its spinner shows;
    // otherwise the empty text shows.
    const bool showList = !m_results.empty() || m_loading;
    m_count->setVisible(showList);
    m_list->setVisible(showList);
    m_empty->setVisible(!showList);
    m_count->setText(toolkit::tr(QStringLiteral("results_count")) + QStringLiteral(": ") +
                     QString::number(m_results.size()));
    // Rows already shown stay; new ones are appended before the trailing spinner row.
    const int shown = m_rowsColumn->count() - 1 - (m_moreRow != nullptr ? 1 : 0);
    // For example, 20 cards, the spinner row and the stretch make 22 items, so shown is 20; a new
    // search empties m_results and every card is removed, while with 35 results the loop below
    // runs i from 20 to 34 and inserts 15 cards before the stretch.
    if (shown > static_cast<int>(m_results.size()))
        clearRows();
    // The spinner row is removed so new cards land after the existing ones, and rebuilt below when
    // still needed.
    if (m_moreRow != nullptr) {
        m_rowsColumn->removeWidget(m_moreRow);
        delete m_moreRow;
        m_moreRow = nullptr;
    }
    for (int i = m_rowsColumn->count() - 1; i < static_cast<int>(m_results.size()); ++i)
        m_rowsColumn->insertWidget(m_rowsColumn->count() - 1,
                                   buildRow(m_results[static_cast<std::size_t>(i)]));
    // The spinner row stays while the search loads or has further pages.
    if (m_pager.hasMore() || m_loading) {
        m_moreRow = new QWidget(m_rows);
        m_moreRow->setObjectName(QStringLiteral("moreRow"));
        auto* row = new QHBoxLayout(m_moreRow);
        row->addWidget(new Spinner(kit::blue(), kit::px(24, m_scale), m_moreRow), 0, Qt::AlignCenter);
        m_rowsColumn->insertWidget(m_rowsColumn->count() - 1, m_moreRow);
    }
}

QWidget* ReportsScreen::buildRow(const cloud::DocumentSnapshot& document) {
    // The collection is the first path segment, so a path like programs/abc is a program row.
    const QString type = QString::fromStdString(document.path).section(QLatin1Char('/'), 0, 0);
    const bool player = type == QStringLiteral("players");
    // A plan whose dates cannot be read (listed under "all" only) has no status to show: it stays grey.
    const std::optional<bool> status = gym::reportRowActive(type, document.data, toolkit::Clock::now());
    const bool active = status.value_or(false);
    // Active rows are green, inactive ones red, and rows without a readable status grey.
    const QColor tone = !status ? kit::grey(700) : active ? kit::green() : kit::red();

    auto* row = new QFrame(m_rows);
    row->setObjectName(QStringLiteral("resultRow"));
    row->setProperty("documentId", QString::fromStdString(document.id));
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setStyleSheet(kit::cardStyle(QStringLiteral("resultRow"), m_scale));
    auto* line = new QHBoxLayout(row);
    const int pad = kit::space(3, m_scale);
    line->setContentsMargins(pad, pad, pad, pad);
    line->setSpacing(kit::space(3, m_scale));

    auto* icon = new QLabel(row);
    const int disc = kit::px(40, m_scale);
    const Glyph glyph = glyphOf(type);
    icon->setPixmap(kit::glyphOnDisc(tone, disc, devicePixelRatioF(), [glyph, tone](int size, qreal ratio) {
        return app_icons::glyph(glyph, tone, size, ratio);
    }));
    line->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(kit::px(2, m_scale));
    QString title = player ? textAt(document.data, "name") : textAt(document.data, "title");
    if (title.isEmpty())
        title = player ? QStringLiteral("لاعب") : QStringLiteral("كورس");
    auto* titleLabel = new QLabel(title, row);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    alignWithPage(titleLabel);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    bold.setPixelSize(kit::px(16, m_scale));
    titleLabel->setFont(bold);
    texts->addWidget(titleLabel);
    auto small = [this, row](const QString& text, const QColor& color) {
        auto* label = new QLabel(text, row);
        alignWithPage(label);
        QFont font = label->font();
        font.setPixelSize(kit::px(13, m_scale));
        label->setFont(font);
        kit::setTextColor(label, color);
        return label;
    };
    texts->addWidget(small(toolkit::tr(QStringLiteral("label_coach")) + QStringLiteral(": ") +
                               coachName(textAt(document.data, "coachId")),
                           kit::grey(800)));
    auto* statusLabel = small(toolkit::tr(!status  ? QStringLiteral("status_unreadable_dates")
                                          : active ? QStringLiteral("status_active_green")
                                                   : QStringLiteral("status_expired_red")),
                              !status  ? kit::grey(700)
                              : active ? kit::green(800)
                                       : kit::red(700));
    statusLabel->setObjectName(QStringLiteral("rowStatus"));
    texts->addWidget(statusLabel);
    // The date is wrapped in the Unicode left-to-right isolate marks U+2066 and U+2069, so its
    // digits and dashes keep their order inside right-to-left text.
    auto* date = small(toolkit::tr(QStringLiteral("label_date")) + QStringLiteral(": ") + QChar(0x2066) +
                           rowDate(document.data, player) + QChar(0x2069),
                       kit::grey(700));
    texts->addWidget(date);
    line->addLayout(texts, 1);

    auto* trailing = small(QString(), kit::grey(700));
    trailing->setObjectName(QStringLiteral("rowPlayerName"));
    const QString playerId = textAt(document.data, "playerId");
    // Players and plans without playerId show "..."; other plan rows start an unawaited read that
    // fills the label later.
    if (player || playerId.isEmpty())
        trailing->setText(QStringLiteral("..."));
    else
        fillPlayerName(trailing, playerId);
    line->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

void ReportsScreen::showOverlay(bool shown) {
    // While shown, the PDF button is disabled and its icon gives way to the inner spinner.
    m_pdf->setEnabled(!shown);
    m_pdfSpinner->setVisible(shown);
    m_pdf->setIcon(shown ? QIcon() : app_icons::icon(Glyph::Receipt, kit::white(), kit::px(18, m_scale)));
    // The overlay lies outside any layout, so it is sized to the whole screen here and raised
    // above the content when shown.
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(shown);
    if (shown)
        m_overlay->raise();
}

void ReportsScreen::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
    m_scale = context.scale;
    // Windows wider than 900 get side margins from sideMargin.
    const int side = context.width > 900 ? gym::sideMargin(width()) : 0;
    const int pad = kit::space(4, m_scale);
    m_content->layout()->setContentsMargins(pad + side, pad, pad + side, pad);
    m_content->layout()->setSpacing(kit::space(3, m_scale));
    // One row of four drop-downs where they fit, two rows of two on narrow windows.
    const int columns = width() - 2 * (pad + side) >= kit::px(640, m_scale) ? 4 : 2;
    const QList<QWidget*> captions{m_typeLabel, m_statusLabel, m_branchLabel, m_coachLabel};
    const QList<QWidget*> boxes{m_type, m_status, m_branch, m_coach};
    // Captions go on even grid rows and their boxes on the row below; with two columns the third
    // filter's caption goes to row 2, column 0, and its box to row 3.
    for (int i = 0; i < 4; ++i) {
        const int row = (i / columns) * 2;
        m_filtersGrid->addWidget(captions[i], row, i % columns);
        m_filtersGrid->addWidget(boxes[i], row + 1, i % columns);
    }
    // Columns past the active count get no stretch, so in two-column mode columns 2 and 3 take no
    // width.
    for (int i = 0; i < 4; ++i)
        m_filtersGrid->setColumnStretch(i, i < columns ? 1 : 0);
    m_filtersGrid->setVerticalSpacing(kit::space(1, m_scale));
    const int height = kit::px(40, m_scale);
    for (QPushButton* button : {m_range, m_search, m_pdf})
        button->setMinimumHeight(height);
    m_range->setStyleSheet(kit::outlinedButtonStyle(kit::blue(700), m_scale));
    static_cast<kit::IconTextButton*>(m_range)->setTextColor(kit::blue(700));
    m_range->setIcon(app_icons::icon(Glyph::Calendar, kit::blue(700), kit::px(18, m_scale)));
    m_search->setStyleSheet(kit::filledButtonStyle(kit::blue(700), m_scale));
    m_search->setIcon(app_icons::icon(Glyph::Search, kit::white(), kit::px(18, m_scale)));
    m_pdf->setStyleSheet(kit::filledButtonStyle(kit::red(700), m_scale));
    // The receipt icon is restored only when no PDF is being made, so the spinner stays during
    // one.
    if (!m_makingPdf)
        m_pdf->setIcon(app_icons::icon(Glyph::Receipt, kit::white(), kit::px(18, m_scale)));
    for (QComboBox* box : {m_type, m_status, m_branch, m_coach})
        box->setMinimumHeight(height);
    QFont countFont = m_count->font();
    countFont.setBold(true);
    countFont.setPixelSize(kit::px(14, m_scale));
    m_count->setFont(countFont);
    m_overlay->setGeometry(rect());
}

void ReportsScreen::retranslate() {
    m_typeLabel->setText(toolkit::tr(QStringLiteral("filter_type")));
    m_statusLabel->setText(toolkit::tr(QStringLiteral("filter_status")));
    m_branchLabel->setText(toolkit::tr(QStringLiteral("filter_branch")));
    m_coachLabel->setText(toolkit::tr(QStringLiteral("filter_coach")));
    // The item counts equal the array lengths, since the items were added from kTypes and
    // kStatuses.
    for (int i = 0; i < m_type->count(); ++i)
        m_type->setItemText(i, toolkit::tr(QString::fromLatin1(kTypeKeys[i])));
    for (int i = 0; i < m_status->count(); ++i)
        m_status->setItemText(i, toolkit::tr(QString::fromLatin1(kStatusKeys[i])));
    // The branch and coach lists are empty until loadInitialData fills them; only their first,
    // translated item needs new text, as the other names come from the store.
    if (m_branch->count() > 0)
        m_branch->setItemText(0, toolkit::tr(QStringLiteral("branch_all")));
    if (m_coach->count() > 0)
        m_coach->setItemText(0, toolkit::tr(QStringLiteral("coach_all")));
    // The range keeps its first day first, left to right, in both languages.
    kit::setShownText(m_range, toolkit::tr(QStringLiteral("filter_date_range")) + QStringLiteral(": ") +
                                   isolated(monthDayText(m_filters.start.date()) + QStringLiteral(" - ") +
                                            monthDayText(m_filters.end.date())));
    kit::setShownText(m_search, toolkit::tr(QStringLiteral("btn_search")));
    kit::setShownText(m_pdf, toolkit::tr(QStringLiteral("btn_pdf")));
    m_empty->setText(toolkit::tr(QStringLiteral("no_results_search")));
    m_overlayText->setText(toolkit::tr(QStringLiteral("pdf_loading")));
    m_count->setText(toolkit::tr(QStringLiteral("results_count")) + QStringLiteral(": ") +
                     QString::number(m_results.size()));
}

void ReportsScreen::changeEvent(QEvent* event) {
    // The null checks skip events that arrive before the constructor has created the widgets.
    if (event->type() == QEvent::LanguageChange && m_type != nullptr) {
        retranslate();
        // The rows carry translated labels; draw them again.
        clearRows();
        refreshResults();
    }
    if (event->type() == QEvent::LayoutDirectionChange && m_overlay != nullptr) {
        m_overlay->setGeometry(rect());
        // The rows align their texts with the page's reading side.
        clearRows();
        refreshResults();
    }
    QWidget::changeEvent(event);
}

void ReportsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizes arriving before the content widget exists are skipped; afterwards the grid and
    // margins follow the new width.
    if (m_content != nullptr)
        applyScale();
}

}  // namespace torvel

#include "moc_reports_screen.cpp"
