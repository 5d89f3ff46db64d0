/*
 * Runs the super administrator's dashboard: a blue top bar, four tabs chosen from a bottom bar,
 * and a body stack that shows statistics, the searchable list of gyms, reports or advertisements.
 * While the statistics or subscribers tab is shown, one live query on the "tenants" collection
 * feeds both the statistics view and the list model; leaving those tabs closes it, and returning
 * opens it again behind a loading page. The reports and advertisement pages are built when their
 * tab is chosen and destroyed when it is left. Styling is rebuilt by `applyScale` only when scale,
 * pixel ratio, capping, language or tab change.
 */
#include "app/screens/admin/dashboard_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/screens/admin/admin_home_pages.h"
#include "app/screens/admin/billing_calculator_view.h"
#include "app/screens/admin/manage_ads_screen.h"
#include "app/screens/admin/platform_stats_view.h"
#include "app/screens/admin/tenant_deletion.h"
#include "app/screens/admin/tenant_list_model.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/common/session_end.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/floating_button.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/offline_sign.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/sign_out_guard.h"
#include "app/utils/written_text.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using kit::px;
using toolkit::Theme;

namespace {

// The administrator's blue: the top bar, the search header, the selected tab and the add-gym button.
QColor adminBlue() {
    return kit::blue(900);
}
// Windows wider than this logical width get a capped, centred body, except on the advertisement
// tab.
constexpr int kWideWindow = 900;
// The body's maximum width before scaling: at scale 1.0 a 1000-wide window gets a 1200-wide cap,
// so the cap bites only beyond 1200.
constexpr int kBodyCap = 1200;

// Indexed by the tab number, so the order must follow the tab values; the last entry belongs to
// the advertisement tab, whose title `buildBody` and `retranslate` never read.
const char* const kTitleKeys[] = {"dashboard_title", "subscribers_title", "reports_title", ""};
// Also indexed by the tab number: the constructor names each bottom-bar item `navItem<i>` and tab
// `i` is the one it selects.
const char* const kNavKeys[] = {"nav_home", "nav_subscribers", "nav_reports", "nav_ads"};
const app_icons::Glyph kNavGlyphs[] = {app_icons::Glyph::Dashboard, app_icons::Glyph::Fitness,
                                       app_icons::Glyph::Receipt, app_icons::Glyph::Campaign};

// The deletion texts are written in Arabic and shown translated in English.
QString deleteTitle() {
    return writtenText(QStringLiteral("gym_delete_title"),
                       QStringLiteral("حذف النادي نهائياً ⚠️"));
}
QString deleteMessage() {
    return writtenText(
        QStringLiteral("gym_delete_message"),
        QStringLiteral("هل أنت متأكد؟\nسيتم حذف النادي وجميع البيانات والملفات (صور، فيديوهات) "
                       "المرتبطة به.\nهذه العملية لا يمكن التراجع عنها."));
}

}  // namespace

// Builds the top bar, the body stack, the bottom bar and the floating button, then styles and
// opens the statistics tab, which starts the gym query.
DashboardScreen::DashboardScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboardScreen"));
    toolkit::Navigator::setBackAllowed(this, false);
    setAttribute(Qt::WA_StyledBackground, true);

    // Top bar: language, the centred title, sign-out.
    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("adminTopBar"));
    m_topBar->setAttribute(Qt::WA_StyledBackground, true);
    auto* barRow = new QHBoxLayout(m_topBar);
    m_language = new QToolButton(m_topBar);
    m_language->setObjectName(QStringLiteral("languageButton"));
    m_language->setToolTip(QStringLiteral("Change Language / تغيير اللغة"));
    connect(m_language, &QToolButton::clicked, this, [] { toggleLanguage(); });
    m_title = new QLabel(m_topBar);
    m_title->setObjectName(QStringLiteral("adminTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_signOut = new QToolButton(m_topBar);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    connect(m_signOut, &QToolButton::clicked, this, [this] { logout(); });
    // Both top-bar buttons are flat and show a pointing hand; their sizes and icons are set in
    // `applyScale`.
    for (QToolButton* button : {m_language, m_signOut}) {
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    barRow->addWidget(m_language);
    barRow->addWidget(m_title, 1);
    barRow->addWidget(m_signOut);

    // Body: the pages of the tabs, centred and capped on wide windows.
    m_bodyFrame = new QWidget(this);
    auto* frameRow = new QHBoxLayout(m_bodyFrame);
    frameRow->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget(m_bodyFrame);
    m_body->setObjectName(QStringLiteral("adminBody"));
    frameRow->setSpacing(0);
    // The zero-stretch spacers take whatever width the capped body leaves, so a body held at its
    // maximum width sits in the middle of the frame.
    frameRow->addStretch(0);
    frameRow->addWidget(m_body, 1);
    frameRow->addStretch(0);

    // The loading and error pages are shared by the statistics and subscribers tabs, which both
    // depend on the same query.
    m_loading = new kit::StatePage(kit::StatePage::Kind::Loading, m_body);
    m_loading->setObjectName(QStringLiteral("tenantQueryLoading"));
    m_error = new kit::StatePage(kit::StatePage::Kind::Error, m_body);
    m_error->setObjectName(QStringLiteral("tenantQueryError"));
    m_error->setGlyph(
        [](const QColor& color, int size, qreal ratio) { return icons::imageError(color, size, ratio); });
    m_stats = new PlatformStatsView(m_body);

    m_listPage = new QWidget(m_body);
    m_listPage->setObjectName(QStringLiteral("subscribersPage"));
    auto* listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_searchHeader = new QWidget(m_listPage);
    m_searchHeader->setObjectName(QStringLiteral("searchHeader"));
    m_searchHeader->setAttribute(Qt::WA_StyledBackground, true);
    auto* headerRow = new QHBoxLayout(m_searchHeader);
    m_search = new QLineEdit(m_searchHeader);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setClearButtonEnabled(true);
    headerRow->addWidget(m_search);
    // Filtering happens in the model; the count and the empty-result page are refreshed right
    // after, since they read the filtered row count.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->setSearch(text);
        updateCount();
    });
    auto* headingRow = new QHBoxLayout();
    m_listTitle = new QLabel(m_listPage);
    m_listTitle->setObjectName(QStringLiteral("listTitle"));
    m_listCount = new QLabel(m_listPage);
    m_listCount->setObjectName(QStringLiteral("listCount"));
    headingRow->addWidget(m_listTitle, 1);
    headingRow->addWidget(m_listCount);
    m_listStack = new QStackedWidget(m_listPage);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(QStringLiteral("tenantList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Uniform sizes make the view cache one row height, which is why `applyScale` re-lays the
    // items after the delegate's scale changes.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_model = new TenantListModel(this);
    m_delegate = new TenantCardDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The delegate reports which part of a card was hit; `onCardClicked` turns the integer back
    // into that part.
    connect(m_delegate, &TenantCardDelegate::clicked, this,
            [this](int row, TenantCardDelegate::Part part) { onCardClicked(row, static_cast<int>(part)); });
    m_noResults = new kit::StatePage(kit::StatePage::Kind::Empty, m_listStack);
    m_noResults->setObjectName(QStringLiteral("noResults"));
    m_noResults->textLabel()->setObjectName(QStringLiteral("noResultsText"));
    m_noResults->setGlyph([](const QColor& color, int size, qreal ratio) {
        return app_icons::glyph(app_icons::Glyph::SearchOff, color, size, ratio);
    });
    // The list stack holds only the list and the no-results page; `updateCount` picks between
    // them.
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_noResults);
    listColumn->addWidget(m_searchHeader);
    listColumn->addLayout(headingRow);
    listColumn->addWidget(m_listStack, 1);

    // These four pages live as long as the screen; the reports and advertisement pages are added
    // and removed by `keepTabPages`.
    for (QWidget* page : {static_cast<QWidget*>(m_loading), static_cast<QWidget*>(m_error),
                          static_cast<QWidget*>(m_stats), m_listPage})
        m_body->addWidget(page);

    // Bottom navigation bar.
    m_navBar = new QWidget(this);
    m_navBar->setObjectName(QStringLiteral("adminNavBar"));
    m_navBar->setAttribute(Qt::WA_StyledBackground, true);
    auto* navRow = new QHBoxLayout(m_navBar);
    // One checkable button per tab; clicking button `i` selects tab `i`, and `buildBody` keeps
    // exactly the current one checked.
    for (int i = 0; i < TabCount; ++i) {
        auto* item = new QToolButton(m_navBar);
        item->setObjectName(QStringLiteral("navItem%1").arg(i));
        item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        item->setCheckable(true);
        item->setAutoRaise(true);
        item->setCursor(Qt::PointingHandCursor);
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(item, &QToolButton::clicked, this, [this, i] { onItemTapped(i); });
        m_navItems[i] = item;
        navRow->addWidget(item);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    auto* sign = new kit::OfflineSign(this);
    leaveWhenSessionEnds(sign);
    column->addWidget(sign);
    column->addWidget(m_bodyFrame, 1);
    column->addWidget(m_navBar);

    // The floating add-gym button, over the reading-end bottom corner of the body on tab 1.
    m_addButton = new kit::FloatingButton(adminBlue(), m_body);
    m_addButton->setObjectName(QStringLiteral("addGymButton"));
    connect(m_addButton, &QPushButton::clicked, this, &DashboardScreen::openNewTenant);

    // Texts first, then styling, then the first tab: `onItemTapped` opens the query, so the
    // loading page shows until the first snapshot arrives.
    retranslate();
    applyScale();
    onItemTapped(StatisticsTab);
}

DashboardScreen::~DashboardScreen() = default;

// Switching tabs keeps the query open only for the two tabs that read it; leaving for reports or
// advertisements drops it and resets the state to waiting, so returning shows the loading page
// again.
void DashboardScreen::onItemTapped(int index) {
    m_tab = index;
    if (m_tab == StatisticsTab || m_tab == SubscribersTab)
        openTenantQuery();
    else
        closeTenantQuery();
    keepTabPages();
    buildBody();
}

void DashboardScreen::keepTabPages() {
    // Builds a page when its tab is shown and none exists, and removes and deletes it when its tab
    // is not shown; the pointer is cleared by the deletion, so the next visit builds a fresh page
    // without its earlier state.
    auto keep = [this](QPointer<QWidget>& page, bool shown, auto build) {
        if (shown && page == nullptr) {
            page = build();
            m_body->addWidget(page);
        } else if (!shown && page != nullptr) {
            m_body->removeWidget(page);
            delete page.data();
        }
    };
    keep(m_reportsPage, m_tab == ReportsTab, [this] { return new AdminReportsScreen(m_body); });
    keep(m_adsPage, m_tab == AdsTab, [this] { return new ManageAdsScreen(m_body); });
    // The floating button stays above a body built after it.
    m_addButton->raise();
}

// Marks the chosen bottom-bar item, sets the title and picks the body's page; it runs after every
// tab change, snapshot and query failure.
void DashboardScreen::buildBody() {
    for (int i = 0; i < TabCount; ++i)
        m_navItems[i]->setChecked(i == m_tab);
    // The advertisement tab has its own top bar, so the dashboard's bar is hidden and its title
    // emptied there.
    m_topBar->setVisible(m_tab != AdsTab);
    m_title->setText(m_tab != AdsTab ? toolkit::tr(QString::fromLatin1(kTitleKeys[m_tab])) : QString());
    QWidget* page = nullptr;
    switch (m_tab) {
        case StatisticsTab:
        case SubscribersTab:
            // For the two query tabs the page follows the query state: waiting shows loading,
            // failed shows the error, and ready shows statistics or the gym list by tab.
            if (m_queryState == QueryState::Waiting)
                page = m_loading;
            else if (m_queryState == QueryState::Failed)
                page = m_error;
            else
                page = m_tab == StatisticsTab ? static_cast<QWidget*>(m_stats) : m_listPage;
            break;
        case ReportsTab:
            page = m_reportsPage;
            break;
        default:
            page = m_adsPage;
            break;
    }
    // The reports or advertisement page exists here because `keepTabPages` ran before this in
    // `onItemTapped`.
    m_body->setCurrentWidget(page);
    m_addButton->setVisible(m_tab == SubscribersTab);
    // The tab is part of the styled key, so a tab change always restyles: capping and the
    // bottom-bar icons depend on it.
    applyScale();
}

// Opens the live query on gyms, newest first by `createdAt`; each snapshot replaces all figures
// and rows.
void DashboardScreen::openTenantQuery() {
    // Switching between statistics and subscribers keeps the running listener, its state and its
    // data, so no loading page flashes.
    if (m_tenantQuery.active())
        return;
    m_queryState = QueryState::Waiting;
    const std::string createdAt = "createdAt";
    m_tenantQuery = cloud::Store::instance()
                        .collection("tenants")
                        .orderBy(createdAt, /*descending=*/true)
                        .listen(
                            this,
                            [this](const cloud::QuerySnapshot& snapshot) {
                                // Both the statistics and the list are fed from the same snapshot,
                                // then the count and the page are brought up to date.
                                m_queryState = QueryState::Ready;
                                m_stats->setTenantFigures(countTenants(snapshot.documents));
                                m_model->setDocuments(snapshot.documents);
                                updateCount();
                                buildBody();
                            },
                            [this](const cloud::CloudError& error) {
                                // A failure is logged, kept for the error text, and the listener
                                // removed; the error page stays until the tab is chosen again.
                                m_queryState = QueryState::Failed;
                                qDebug().noquote()
                                    << "The gyms could not be read: " + QString::fromUtf8(error.what());
                                m_failure = error;
                                showQueryError();
                                m_tenantQuery.remove();
                                buildBody();
                            });
}

// Fills the `{error}` placeholder of the written error text with the stored failure's refusal
// text, or with nothing when no failure is stored.
void DashboardScreen::showQueryError() {
    const QString written = QStringLiteral("حدث خطأ: {error}");
    m_error->setText(
        toolkit::fillArguments(writtenText(QStringLiteral("error_occurred"), written),
                               {{QStringLiteral("error"), m_failure ? refusalText(*m_failure) : QString()}}));
}

// Resetting to waiting makes the next open show the loading page rather than stale data or an old
// error.
void DashboardScreen::closeTenantQuery() {
    m_tenantQuery.remove();
    m_queryState = QueryState::Waiting;
}

// The badge shows the filtered row count; zero rows switch the list area to the no-results page,
// for example when a search matches no gym.
void DashboardScreen::updateCount() {
    m_listCount->setText(QString::number(m_model->rowCount()));
    m_listStack->setCurrentWidget(m_model->rowCount() > 0 ? static_cast<QWidget*>(m_list) : m_noResults);
}

// Rows outside the model are ignored, since the model may have changed since the click.
void DashboardScreen::onCardClicked(int row, int part) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The record is copied out, so the page pushed below keeps its data even if the next snapshot
    // resets the model.
    const models::TenantModel record = m_model->row(row).record;
    auto* navigator = toolkit::Navigator::of(this);
    switch (static_cast<TenantCardDelegate::Part>(part)) {
        case TenantCardDelegate::Part::Card:
            if (navigator != nullptr)
                navigator->push(buildTenantDetailsPage(record));
            break;
        case TenantCardDelegate::Part::Edit:
            if (navigator != nullptr)
                navigator->push(buildAddTenantPage(record));
            break;
        case TenantCardDelegate::Part::Delete:
            // The coroutine runs on its own: it confirms, deletes and reports, while the click
            // handler returns at once.
            deleteTenantFully(record.id);
            break;
        case TenantCardDelegate::Part::Email:
            // Only the email is copied; a success bar tells the user it was copied.
            QApplication::clipboard()->setText(record.email);
            toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                      toolkit::tr(QStringLiteral("copy_email")));
            break;
        case TenantCardDelegate::Part::None:
            break;
    }
}

void DashboardScreen::openNewTenant() {
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(buildAddTenantPage());
}

// Asks for confirmation, signs out, and only after a successful sign-out replaces the navigation
// with the login screen.
QCoro::Task<> DashboardScreen::logout() {
    QPointer<DashboardScreen> self(this);
    // The guarded pointer tells whether the screen was destroyed while the confirmation was open;
    // the coroutine then stops without touching it.
    if (!co_await readyToSignOut(this, ScaleContext::of(this).scale) || !self)
        co_return;
    bool signedOut = false;
    try {
        co_await cloud::Auth::instance().signOut();
        signedOut = true;
    } catch (const std::exception& error) {
        qDebug() << "sign-out failed:" << error.what();
    }
    // A failed sign-out is only logged and the dashboard stays; the screen is checked again
    // because the sign-out also suspends.
    if (!signedOut || !self)
        co_return;
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->replaceWithFade(new LoginScreen());
}

// Asks for a destructive confirmation, shows a progress dialog while the gym and its data are
// deleted, then reports success or the refusal text of the failure.
QCoro::Task<> DashboardScreen::deleteTenantFully(QString tenantId) {
    QPointer<DashboardScreen> self(this);
    // The scale and texts are read before the first suspension, while the screen surely exists.
    const double scale = ScaleContext::of(this).scale;
    const QString title = deleteTitle();
    const QString message = deleteMessage();
    const QString confirmText = writtenText(QStringLiteral("gym_delete_confirm"), QStringLiteral("حذف الكل"));
    const QString cancelText = writtenText(QStringLiteral("cancel"), QStringLiteral("إلغاء"));
    const bool confirmed = co_await toolkit::confirm(this, title, message, confirmText, cancelText, scale,
                                                     toolkit::ConfirmTone::Destructive);
    if (!confirmed || !self)
        co_return;

    QPointer<toolkit::ProgressDialog> progress = toolkit::ProgressDialog::start(this, QString(), scale);
    QString failure;
    try {
        // Qualified with the namespace so the free deletion function is called rather than this
        // member of the same name.
        co_await ::torvel::deleteTenantFully(tenantId);
    } catch (const std::exception& error) {
        failure = refusalText(error);
    }
    // The progress dialog is finished even when the screen is gone, since it has its own guarded
    // pointer.
    if (progress)
        progress->finish();
    if (!self)
        co_return;
    if (failure.isEmpty())
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  writtenText(QStringLiteral("gym_delete_done"),
                                              QStringLiteral("✅ تم الحذف والتنظيف الشامل بنجاح")),
                                  4000);
    else
        toolkit::MessageBar::show(
            this, toolkit::MessageKind::Error,
            writtenText(QStringLiteral("gym_delete_failed"), QStringLiteral("خطأ أثناء الحذف: ")) + failure);
}

// A language change retranslates and forces a full restyle, because fonts and the search field's
// alignment depend on the language.
void DashboardScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The fonts and the reading side follow the language: everything is styled again.
        m_styled.reset();
        applyScale();
    }
    QWidget::changeEvent(event);
}

// Resizing may change the scale and the capping; `applyScale` returns early when neither changed.
void DashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

// Sets every language-dependent text; the error text is rebuilt only while the query is in its
// failed state.
void DashboardScreen::retranslate() {
    m_signOut->setToolTip(toolkit::tr(QStringLiteral("logout")));
    for (int i = 0; i < TabCount; ++i)
        m_navItems[i]->setText(toolkit::tr(QString::fromLatin1(kNavKeys[i])));
    m_search->setPlaceholderText(toolkit::tr(QStringLiteral("search_gym_hint")));
    m_listTitle->setText(toolkit::tr(QStringLiteral("list_title")));
    m_noResults->setText(writtenText(QStringLiteral("no_results"), QStringLiteral("لا توجد نتائج")));
    if (m_queryState == QueryState::Failed)
        showQueryError();
    m_addButton->setLabel(toolkit::tr(QStringLiteral("add_gym_button")));
    // The advertisement tab keeps an empty title, matching `buildBody`.
    if (m_tab != AdsTab)
        m_title->setText(toolkit::tr(QString::fromLatin1(kTitleKeys[m_tab])));
}

// Styles every part of the screen from the current scale, pixel ratio, capping, language and tab,
// skipping all work when these five are the same as at the last call.
void DashboardScreen::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
    const double scale = context.scale;
    const auto& colors = Theme::colors();
    const qreal ratio = devicePixelRatioF();
    const bool arabic = toolkit::Localization::instance() != nullptr &&
                        languageCodeOf(toolkit::Localization::instance()->locale()) == QLatin1String("ar");
    // Centred and capped on wide windows; the advertisement tab brings its own top bar across the window
    // and holds its cards at a readable width itself.
    const bool capped = context.width > kWideWindow && m_tab != AdsTab;
    // For example at a width of 1000 on the statistics tab `capped` is true; the same width on the
    // advertisement tab gives false and a new key, so the body loses its cap.
    const Styled styled{scale, ratio, capped, arabic, m_tab};
    // Equal keys mean nothing visible would change, so repeated resizes at the same scale and
    // capping do no work.
    if (m_styled == styled)
        return;
    m_styled = styled;

    kit::setPageBackground(this, kit::pageBackground());
    m_topBar->setStyleSheet(
        QStringLiteral("QWidget#adminTopBar { background: %1; }"
                       "QLabel { color: %2; background: transparent; }"
                       "QToolButton { background: transparent; border: none; border-radius: %3px; }"
                       "QToolButton:hover { background: %4; }")
            .arg(kit::css(adminBlue()), kit::css(kit::white()))
            .arg(px(20, scale))
            .arg(kit::css(kit::whiteAlpha(0.16))));
    m_topBar->layout()->setContentsMargins(px(8, scale), px(8, scale), px(8, scale), px(8, scale));
    m_title->setFont(Theme::titleLarge(scale));
    for (QToolButton* button : {m_language, m_signOut}) {
        button->setFixedSize(px(40, scale), px(40, scale));
        button->setIconSize(QSize(px(22, scale), px(22, scale)));
    }
    m_language->setIcon(icons::language(kit::white(), px(22, scale)));
    m_signOut->setIcon(icons::logout(kit::white(), px(22, scale)));

    // Uncapped bodies take any width the frame gives them.
    m_body->setMaximumWidth(capped ? px(kBodyCap, scale) : QWIDGETSIZE_MAX);

    for (kit::StatePage* state : {m_loading, m_error, m_noResults})
        state->applyScale(scale);

    m_searchHeader->setStyleSheet(
        QStringLiteral("QWidget#searchHeader { background: %1; border-bottom-left-radius: %2px;"
                       " border-bottom-right-radius: %2px; }"
                       "QLineEdit { background: %3; color: %4; border: %5px solid %6; border-radius: %7px;"
                       " padding: %8px %9px; }"
                       "QLineEdit:focus { border-color: %10; }")
            .arg(kit::css(adminBlue()))
            .arg(px(24, scale))
            .arg(kit::css(kit::whiteAlpha(0.14)), kit::css(kit::white()))
            .arg(px(1, scale))
            .arg(kit::css(kit::whiteAlpha(0.22)))
            .arg(px(24, scale))
            .arg(px(8, scale))
            .arg(px(12, scale))
            .arg(kit::css(kit::whiteAlpha(0.6))));
    m_searchHeader->layout()->setContentsMargins(px(16, scale), px(12, scale), px(16, scale), px(20, scale));
    m_search->setFont(Theme::bodyLarge(scale));
    // Absolute alignment keeps right meaning right in Arabic, where the layout direction would
    // otherwise mirror it.
    m_search->setAlignment((arabic ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::PlaceholderText, kit::whiteAlpha(0.67));
    searchPalette.setColor(QPalette::Text, kit::white());
    m_search->setPalette(searchPalette);
    const auto actions = m_search->actions();
    // Each restyle adds a new leading search icon, so the earlier one, found by its object name,
    // is removed first to keep only one.
    for (QAction* action : actions) {
        if (action->objectName() == QLatin1String("searchIcon"))
            m_search->removeAction(action), action->deleteLater();
    }
    QAction* searchIcon = m_search->addAction(
        QIcon(app_icons::glyph(app_icons::Glyph::Search, kit::whiteAlpha(0.78), px(20, scale), ratio)),
        QLineEdit::LeadingPosition);
    searchIcon->setObjectName(QStringLiteral("searchIcon"));

    // The heading row is the list page's second layout item, after the search header; changing
    // that order in the constructor breaks this cast.
    auto* headingRow = static_cast<QBoxLayout*>(m_listPage->layout()->itemAt(1)->layout());
    headingRow->setContentsMargins(px(20, scale), px(16, scale), px(20, scale), px(4, scale));
    QFont heading = Theme::titleMedium(scale);
    heading.setWeight(QFont::Bold);
    m_listTitle->setFont(heading);
    kit::setTextColor(m_listTitle, colors.onSurface);
    m_listCount->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px %5px;")
            .arg(kit::css(adminBlue()), kit::css(colors.primaryContainer))
            .arg(px(10, scale))
            .arg(px(2, scale))
            .arg(px(10, scale)));
    m_listCount->setFont(Theme::labelLarge(scale));
    // Room below the last card, so the floating button never hides it.
    m_list->setStyleSheet(
        QStringLiteral("QListView { background: transparent; border: none; padding-bottom: %1px; }")
            .arg(px(84, scale)));
    m_list->viewport()->setAutoFillBackground(false);
    // The delegate's card size depends on the scale and the view caches a uniform row size, so the
    // items are laid out again.
    m_delegate->setScale(scale);
    m_list->doItemsLayout();

    m_navBar->setStyleSheet(
        QStringLiteral("QWidget#adminNavBar { background: %1; border-top: %2px solid %3; }"
                       "QToolButton { color: %4; background: transparent; border: none;"
                       " padding: %5px; border-radius: %6px; }"
                       "QToolButton:hover { background: %7; }"
                       "QToolButton:checked { color: %8; font-weight: bold; }")
            .arg(kit::css(kit::white()))
            .arg(px(1, scale))
            .arg(kit::css(colors.outlineVariant), kit::css(colors.onSurfaceVariant))
            .arg(px(4, scale))
            .arg(px(12, scale))
            .arg(kit::css(adminBlue(), 0.07), kit::css(adminBlue())));
    m_navBar->layout()->setContentsMargins(px(8, scale), px(4, scale), px(8, scale), px(4, scale));
    // Bold text and the blue icon mark the checked item; since checking follows the tab, these are
    // redrawn on each tab change.
    for (int i = 0; i < TabCount; ++i) {
        QToolButton* item = m_navItems[i];
        QFont label = Theme::labelLarge(scale);
        label.setWeight(item->isChecked() ? QFont::Bold : QFont::Medium);
        item->setFont(label);
        item->setIconSize(QSize(px(24, scale), px(24, scale)));
        item->setIcon(QIcon(app_icons::glyph(
            kNavGlyphs[i], item->isChecked() ? adminBlue() : colors.onSurfaceVariant, px(24, scale), ratio)));
    }

    // The floating button is rescaled with a white add icon matching its blue background.
    m_addButton->applyScale(scale, app_icons::icon(app_icons::Glyph::Add, kit::white(), px(22, scale)));
}

}  // namespace torvel

#include "moc_dashboard_screen.cpp"
