/*
 * Shows the gym owner's dashboard as four stacked pages whose insertion order matches the Page
 * enum, so showPage can switch by the enum's integer value. The constructor listens for one tenant
 * document whose email equals the signed-in user's, and every snapshot goes through gymArrived.
 * For an active gym, applyGym copies the stored map and brand colours into the normal page's bar,
 * home tiles and branch cards. The reports tab starts as a placeholder and is swapped for a
 * ReportsScreen on first selection once a gym id is known. Scale and language changes rerun
 * applyScale and retranslate, and both end in selectTab.
 */
#include "app/screens/gym/gym_dashboard_screen.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/models/document_keys.h"
#include "app/models/stored_number.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/common/session_end.h"
#include "app/screens/gym/branch_feeds.h"
#include "app/screens/gym/branch_home_screen.h"
#include "app/screens/gym/communication_screen.h"
#include "app/screens/gym/reports_screen.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/bottom_nav.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/offline_sign.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/sign_out_guard.h"
#include "app/utils/spinner.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using gym::alignWithPage;
using gym::textAt;
using gym::textListAt;
namespace keys = models::tenant_keys;

namespace {

// Gives the fallback when the key is absent or its value can't be read as a whole number, so
// callers always get a usable count.
qint64 numberAt(const cloud::EncodableMap& map, const char* key, qint64 fallback) {
    const auto found = map.find(cloud::EncodableValue(key));
    if (found == map.end())
        return fallback;
    // A real counts its whole part; one that is no number or out of range reads as missing.
    return models::storedWholeNumber(found->second, true).value_or(fallback);
}

// True only when a Localization instance exists and its locale is exactly "ar". The screen uses it
// to pick inline Arabic or English strings that are not in the translation tables.
bool arabic() {
    auto* localization = toolkit::Localization::instance();
    return localization != nullptr && localization->locale() == QStringLiteral("ar");
}

// Returns an auto-raised tool button carrying a 24-unit logout icon in the given colour, owned by
// the parent passed in.
QToolButton* signOutButton(QWidget* parent, const QColor& color) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("signOutButton"));
    button->setIcon(icons::logout(color, 24));
    button->setAutoRaise(true);
    return button;
}

}  // namespace

GymDashboardScreen::GymDashboardScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("gymDashboardScreen"));
    // The email is read once, here. If no user is signed in it stays empty, and that empty value
    // is what the query below filters on.
    if (const auto& user = cloud::Auth::instance().currentUser())
        m_email = user->email;
    // The page builders size fonts, icons and spacing from m_scale, so it must be set before any
    // of them runs.
    m_scale = ScaleContext::of(this).scale;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    // These four calls must stay in enum order (Loading 0, NoAccount 1, Suspended 2, Normal 3)
    // because showPage casts the enum straight to a stack index.
    m_pages->addWidget(buildLoadingPage());
    m_pages->addWidget(buildNoAccountPage());
    m_pages->addWidget(buildSuspendedPage());
    m_pages->addWidget(buildNormalPage());
    showPage(Page::Loading);
    // Needs m_bar, which exists only after buildNormalPage has run.
    alignTitle();

    // limit(1) means only the first matching tenant document is followed. Each later change to it
    // arrives again through gymArrived, so the page can move between normal, suspended and
    // no-account.
    m_listener = cloud::Store::instance()
                     .collection(models::collections::kTenants)
                     .where(keys::kEmail, cloud::Op::Equal, cloud::EncodableValue(m_email.toStdString()))
                     .limit(1)
                     .listen(
                         this, [this](const cloud::QuerySnapshot& snapshot) { gymArrived(snapshot); },
                         [this](const cloud::CloudError&) {
                             // A listen error is treated like a missing gym. Clearing the id also
                             // keeps selectTab from building reports for a stale gym.
                             m_gymId.clear();
                             showPage(Page::NoAccount);
                         });
    // Sets the texts on all pages. Because m_page is still Loading here, the applyGym step inside
    // retranslate is skipped.
    retranslate();
}

GymDashboardScreen::~GymDashboardScreen() = default;

// Holds only a centred spinner until the first snapshot or error arrives.
QWidget* GymDashboardScreen::buildLoadingPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("loadingPage"));
    auto* column = new QVBoxLayout(page);
    column->addWidget(buildBusySpinner(page, m_scale), 0, Qt::AlignCenter);
    return page;
}

QWidget* GymDashboardScreen::buildNoAccountPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("noAccountPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // Uses a fixed orange bar, because no brand colours are known when there is no gym. The bar is
    // kept so applyScale can resize it.
    auto* bar = new AppBar(QString(), kit::orange(), false, page);
    m_noAccountBar = bar;
    bar->applyScale(m_scale);
    m_noAccountTitle = bar->titleLabel();
    auto* out = bar->addActionButton(QStringLiteral("signOutButton"));
    out->setIcon(icons::logout(kit::white(), 24));
    connect(out, &QToolButton::clicked, this, &GymDashboardScreen::logout);
    column->addWidget(bar);
    m_noAccountText = new QLabel(page);
    auto* text = m_noAccountText;
    text->setObjectName(QStringLiteral("noAccountText"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 1);
    return page;
}

QWidget* GymDashboardScreen::buildSuspendedPage() {
    // Kept as a member so gymArrived can paint it with the gym's background colour before showing
    // it.
    m_suspendedPage = new QWidget(this);
    m_suspendedPage->setObjectName(QStringLiteral("suspendedPage"));
    auto* column = new QVBoxLayout(m_suspendedPage);
    column->addStretch();
    m_suspendedIcon = new QLabel(m_suspendedPage);
    m_suspendedIcon->setObjectName(QStringLiteral("suspendedIcon"));
    m_suspendedIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_suspendedIcon);
    m_suspendedText = new QLabel(m_suspendedPage);
    m_suspendedText->setObjectName(QStringLiteral("suspendedText"));
    m_suspendedText->setAlignment(Qt::AlignCenter);
    m_suspendedText->setWordWrap(true);
    column->addWidget(m_suspendedText);
    m_suspendedLogout = new QPushButton(m_suspendedPage);
    m_suspendedLogout->setObjectName(QStringLiteral("suspendedLogoutButton"));
    connect(m_suspendedLogout, &QPushButton::clicked, this, &GymDashboardScreen::logout);
    column->addSpacing(kit::space(4, m_scale));
    column->addWidget(m_suspendedLogout, 0, Qt::AlignCenter);
    column->addStretch();
    // Sizes the icon, text and button for the current scale. applyScale calls the same method
    // again when the scale changes.
    applySuspendedScale();
    return m_suspendedPage;
}

void GymDashboardScreen::applySuspendedScale() {
    // A red blocked sign: a ring crossed from its top-left to its bottom-right.
    m_suspendedIcon->setPixmap(
        kit::lineIcon(kit::red(), kit::px(96, m_scale), devicePixelRatioF(), [](QPainter& p, const QColor&) {
            // Drawn in a 24-unit box: a ring of radius 9 about the centre (12, 12), and a diagonal
            // from (5.6, 5.6) to (18.4, 18.4) that stays inside the ring.
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(5.6, 5.6), QPointF(18.4, 18.4));
        }));
    // Starts from the label's own font so only weight and size change. At scale 1 the size is 20
    // px, at scale 1.5 it is 30 px.
    QFont bold = m_suspendedText->font();
    bold.setBold(true);
    bold.setPixelSize(kit::px(20, m_scale));
    m_suspendedText->setFont(bold);
    m_suspendedLogout->setMinimumHeight(kit::px(40, m_scale));
}

QWidget* GymDashboardScreen::buildNormalPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("normalPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // m_colors still holds the defaults here; applyGym repaints the bar once a gym arrives.
    m_bar = new AppBar(QString(), m_colors.primary, false, page);
    m_bar->applyScale(m_scale);
    // The title is the logo followed by the brand name, from the leading edge.
    m_logo = new QLabel(m_bar);
    m_logo->setObjectName(QStringLiteral("gymLogo"));
    m_logo->hide();
    // The logo is placed only if the bar's layout is a row. Index 0 plus a spacing at index 1 put
    // it before the title on the leading edge.
    if (auto* row = qobject_cast<QHBoxLayout*>(m_bar->layout())) {
        row->insertWidget(0, m_logo);
        row->insertSpacing(1, kit::space(2, m_scale));
    }
    auto* language = m_bar->addActionButton(QStringLiteral("languageButton"));
    language->setIcon(icons::language(kit::white(), 24));
    connect(language, &QToolButton::clicked, this, [] { toggleLanguage(); });
    m_messaging = m_bar->addActionButton(QStringLiteral("messagingButton"));
    m_messaging->setIcon(icons::mail(kit::white(), 24));
    connect(m_messaging, &QToolButton::clicked, this, &GymDashboardScreen::openMessaging);
    auto* out = m_bar->addActionButton(QStringLiteral("signOutButton"));
    out->setIcon(icons::logout(kit::white(), 24));
    connect(out, &QToolButton::clicked, this, &GymDashboardScreen::logout);
    column->addWidget(m_bar);
    auto* sign = new kit::OfflineSign(page);
    leaveWhenSessionEnds(sign);
    column->addWidget(sign);

    m_tabs = new QStackedWidget(page);
    m_tabs->setObjectName(QStringLiteral("dashboardTabs"));
    // With setWidgetResizable, the content stretches to the viewport's width and scrolls only
    // vertically. setWidget also makes the scroll area the content's parent.
    auto wrapScroll = [&](QWidget* content, const char* name) {
        auto* scroll = new QScrollArea(m_tabs);
        scroll->setObjectName(QString::fromLatin1(name));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        return scroll;
    };
    // Created without a parent; wrapScroll's setWidget reparents it.
    m_homeContent = new QWidget;
    m_homeContent->setObjectName(QStringLiteral("homeTab"));
    auto* home = new QVBoxLayout(m_homeContent);
    const int pad = kit::space(4, m_scale);
    home->setContentsMargins(pad, pad, pad, pad);
    auto* header = new QHBoxLayout;
    header->setSpacing(kit::space(3, m_scale));
    m_ownerAvatar = new QLabel(m_homeContent);
    m_ownerAvatar->setObjectName(QStringLiteral("ownerAvatar"));
    header->addWidget(m_ownerAvatar);
    m_ownerName = new QLabel(m_homeContent);
    m_ownerName->setObjectName(QStringLiteral("ownerName"));
    alignWithPage(m_ownerName);
    QFont ownerFont = m_ownerName->font();
    ownerFont.setBold(true);
    ownerFont.setPixelSize(kit::px(20, m_scale));
    m_ownerName->setFont(ownerFont);
    header->addWidget(m_ownerName, 1);
    home->addLayout(header);
    m_homeGrid = new QGridLayout;
    m_homeGrid->setSpacing(kit::space(3, m_scale));
    home->addLayout(m_homeGrid);
    home->addStretch();
    m_tabs->addWidget(wrapScroll(m_homeContent, "homeScroll"));

    m_branchesContent = new QWidget;
    m_branchesContent->setObjectName(QStringLiteral("branchesTab"));
    m_branchesColumn = new QVBoxLayout(m_branchesContent);
    m_branchesColumn->setContentsMargins(pad, pad, pad, pad);
    m_tabs->addWidget(wrapScroll(m_branchesContent, "branchesScroll"));
    // The placeholder keeps the stack at three entries, so stack index 2 matches the third nav
    // entry until selectTab replaces it.
    m_tabs->addWidget(new QWidget(m_tabs));  // the reports, made when first shown
    column->addWidget(m_tabs, 1);

    m_nav = new kit::BottomNav(QStringLiteral("bottomNav"), page);
    const std::pair<const char*, app_icons::Glyph> entries[] = {{"navHome", app_icons::Glyph::Dashboard},
                                                                {"navBranches", app_icons::Glyph::Shop},
                                                                {"navReports", app_icons::Glyph::Assignment}};
    // The order of entries fixes the tab numbers used everywhere else: 0 home, 1 branches, 2
    // reports.
    for (const auto& [name, glyph] : entries)
        m_nav->addEntry(QString::fromLatin1(name), [glyph](const QColor& color, int size) {
            return app_icons::icon(glyph, color, size);
        });
    connect(m_nav, &kit::BottomNav::chosen, this, &GymDashboardScreen::selectTab);
    column->addWidget(m_nav);
    return page;
}

// Runs for every snapshot, replacing the stored map and colours each time. A deleted or unmatched
// document therefore drops the screen back to the no-account page.
void GymDashboardScreen::gymArrived(const cloud::QuerySnapshot& snapshot) {
    if (snapshot.empty()) {
        m_gymId.clear();
        showPage(Page::NoAccount);
        return;
    }
    const cloud::DocumentSnapshot& gym = snapshot.documents.front();
    m_gymId = QString::fromStdString(gym.id);
    m_gym = gym.data;
    m_colors = gym::BrandColors::fromGym(m_gym);
    // flagIsOn treats a missing, null or non-boolean flag as on, so only an explicit false shows
    // the suspended page.
    if (!gym::flagIsOn(m_gym, keys::kIsActive)) {
        // The suspended page is painted here because applyGym never touches it.
        kit::setPageBackground(m_suspendedPage, m_colors.background);
        kit::setTextColor(m_suspendedText, m_colors.text);
        showPage(Page::Suspended);
        return;
    }
    applyGym();
    showPage(Page::Normal);
}

void GymDashboardScreen::showPage(Page page) {
    // m_page is recorded before the switch; selectTab, resizeEvent and retranslate decide what to
    // rebuild from it.
    m_page = page;
    m_pages->setCurrentIndex(static_cast<int>(page));
}

void GymDashboardScreen::applyGym() {
    m_bar->setBackground(m_colors.primary);
    // Falls back to the translated default title when the gym has no brand name.
    m_bar->setTitle(textAt(m_gym, keys::kBrandName, toolkit::tr(QStringLiteral("gym_dashboard_default"))));
    const QString logo = textAt(m_gym, keys::kLogoUrl);
    // A logo is requested only for a non-empty URL. The callback holds a QPointer, so a label
    // destroyed before the image arrives is skipped.
    if (!logo.isEmpty()) {
        QPointer<QLabel> view(m_logo);
        // 36 px at scale 1; at scale 1.5 the image is scaled to fit 54 by 54, keeping its aspect
        // ratio.
        const int size = kit::px(36, m_scale);
        loadImage(m_logo, logo, [view, size](const QPixmap& picture) {
            if (view && !picture.isNull()) {
                view->setPixmap(picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                view->show();
            }
        });
    }
    // The messaging button shows unless the gym's flag is explicitly false.
    m_messaging->setVisible(gym::flagIsOn(m_gym, keys::kCanSendMessages));
    kit::setPageBackground(m_homeContent, m_colors.background);
    kit::setPageBackground(m_branchesContent, kit::white());
    kit::setTextColor(m_ownerName, m_colors.onPage(m_colors.text));
    const int avatar = kit::px(48, m_scale);
    m_ownerAvatar->setFixedSize(avatar, avatar);
    const QColor ink = m_colors.onPage(m_colors.primary);
    m_ownerAvatar->setPixmap(kit::glyphOnDisc(ink, avatar, devicePixelRatioF(), [ink](int side, qreal ratio) {
        return app_icons::glyph(app_icons::Glyph::Person, ink, side, ratio);
    }));
    m_ownerName->setText(textAt(m_gym, keys::kOwnerName, toolkit::tr(QStringLiteral("owner_role"))));
    buildHomeTab();
    buildBranchesTab();
    paintTabs();
    // If the reports tab was chosen before a gym id existed, it still holds the placeholder;
    // selecting it again now builds the real reports screen.
    if (m_tab == 2 && !m_reports)
        selectTab(2);
    // Places the freshly built tiles and branch cards into their grids for the current width.
    relayout();
}

// Deletes and rebuilds every home tile on each call. Deleting a widget also removes it from the
// grid, so relayout can place the new list from scratch.
void GymDashboardScreen::buildHomeTab() {
    qDeleteAll(m_homeTiles);
    m_homeTiles.clear();
    auto& store = cloud::Store::instance();
    const auto gymId = cloud::EncodableValue(m_gymId.toStdString());
    using app_icons::Glyph;
    // Each people tile starts with no counts and is filled later by loadPeopleCounts. The
    // coroutine is started, not awaited, so the tab shows at once.
    auto peopleTile = [&](const char* name, const char* key, Glyph glyph, const cloud::Query& query) {
        auto* tile = new gym::StatTile(QString::fromLatin1(name), toolkit::tr(QString::fromLatin1(key)),
                                       m_colors, m_scale, m_homeContent);
        tile->setIcon(glyph);
        tile->setCounts(std::nullopt);
        loadPeopleCounts(tile, query);
        m_homeTiles << tile;
    };
    peopleTile("coachesCard", "stat_coaches", Glyph::Coach, gym::gymCoachQuery(m_gymId));
    peopleTile("playersCard", "stat_players", Glyph::Group,
               store.collection(models::collections::kPlayers).where("tenantId", cloud::Op::Equal, gymId));
    const QString left = arabic() ? QStringLiteral("باقي") : QStringLiteral("Left");
    auto quotaTile = [&](const char* name, const char* key, Glyph glyph, const char* used, const char* max) {
        auto* tile = new gym::StatTile(QString::fromLatin1(name), toolkit::tr(QString::fromLatin1(key)),
                                       m_colors, m_scale, m_homeContent);
        tile->setIcon(glyph);
        // Missing fields read as 0 used of 100. For example, used 30 and max 100 show 70 left at
        // 0.3 fill.
        tile->setQuota(gym::quotaView(numberAt(m_gym, used, 0), numberAt(m_gym, max, 100)), left);
        m_homeTiles << tile;
    };
    // A quota tile appears only when its feature flag is on, which includes a missing flag. The
    // tiles follow in the order coaches, players, courses, diets, supplements, branches.
    if (gym::flagIsOn(m_gym, keys::kHasWorkouts))
        quotaTile("coursesCard", "stat_courses", Glyph::Fitness, keys::kUsedWorkouts, keys::kMaxWorkouts);
    if (gym::flagIsOn(m_gym, keys::kHasDiets))
        quotaTile("dietsCard", "stat_diets", Glyph::Diet, keys::kUsedDiets, keys::kMaxDiets);
    if (gym::flagIsOn(m_gym, keys::kHasSupplements))
        quotaTile("supplementsCard", "stat_supplements", Glyph::Medication, keys::kUsedSupplements,
                  keys::kMaxSupplements);
    auto* branches =
        new gym::StatTile(QStringLiteral("branchesCard"), toolkit::tr(QStringLiteral("stat_branches")),
                          m_colors, m_scale, m_homeContent);
    branches->setIcon(Glyph::Shop);
    // The branch count is the length of the branches list, and tapping the tile switches to tab 1.
    branches->setPlain(QString::number(textListAt(m_gym, keys::kBranches).size()));
    branches->setOnTap([this] { selectTab(1); });
    m_homeTiles << branches;
}

// The tile arrives as a QPointer because a home-tab rebuild can delete it while the count is
// pending. In that case, or when the count fails, nothing is set. The query is taken by value so
// it lives in the coroutine frame.
QCoro::Task<> GymDashboardScreen::loadPeopleCounts(QPointer<gym::StatTile> tile, cloud::Query query) {
    const std::optional<gym::ActiveCounts> found = co_await gym::countActive(std::move(query));
    if (!found || !tile)
        co_return;  // a failed count leaves the card on "..." and opens nothing
    const gym::ActiveCounts counts = *found;
    tile->setCounts(counts);
    // The tap handler can fire long after this call, so both the screen and the tile are checked
    // again before the dialog opens.
    QPointer<GymDashboardScreen> self(this);
    tile->setOnTap([self, tile, counts] {
        if (!self || !tile)
            return;
        const bool ar = arabic();
        // The dialog title is "Details: " followed by the tile's title, or its Arabic equivalent.
        gym::showCountsDialog(self,
                              (ar ? QStringLiteral("تفاصيل") : QStringLiteral("Details")) +
                                  QStringLiteral(": ") + tile->title(),
                              ar ? QStringLiteral("🟢 نشط / ساري") : QStringLiteral("🟢 Active"),
                              ar ? QStringLiteral("❄️ مجمد") : QStringLiteral("❄️ Frozen"),
                              counts, self->m_scale);
    });
}

// The cards are deleted first. The loop then takes every item out of the column, deleting widgets
// such as the old heading; the old grid comes out as an item with no widget and is freed by
// deleting the item.
void GymDashboardScreen::buildBranchesTab() {
    qDeleteAll(m_branchCards);
    m_branchCards.clear();
    while (QLayoutItem* item = m_branchesColumn->takeAt(0)) {
        if (item->widget() != nullptr)
            delete item->widget();
        delete item;
    }
    // Reset so relayout skips the branch grid whenever this call leaves none, as in the empty
    // case.
    m_branchGrid = nullptr;
    const QStringList branches = textListAt(m_gym, keys::kBranches);
    // With no branches, only a grey shop icon and a centred message are shown between two
    // stretches.
    if (branches.isEmpty()) {
        auto* icon = new QLabel(m_branchesContent);
        icon->setObjectName(QStringLiteral("noBranchesIcon"));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(
            app_icons::glyph(app_icons::Glyph::Shop, kit::grey(), kit::px(64, m_scale), devicePixelRatioF()));
        auto* empty = new QLabel(toolkit::tr(QStringLiteral("no_branches_added")), m_branchesContent);
        empty->setObjectName(QStringLiteral("noBranchesText"));
        empty->setAlignment(Qt::AlignCenter);
        kit::setTextColor(empty, gym::BrandColors::on(kit::white(), kit::grey()));
        m_branchesColumn->addStretch();
        m_branchesColumn->addWidget(icon);
        m_branchesColumn->addWidget(empty);
        m_branchesColumn->addStretch();
        return;
    }
    auto* heading = new QLabel(toolkit::tr(QStringLiteral("select_branch_manage")), m_branchesContent);
    heading->setObjectName(QStringLiteral("branchesHeading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    m_branchesColumn->addWidget(heading);
    m_branchGrid = new QGridLayout;
    m_branchGrid->setSpacing(kit::space(3, m_scale));
    m_branchesColumn->addLayout(m_branchGrid);
    m_branchesColumn->addStretch();
    // One card per branch name, in list order. Each card captures its own name by value for the
    // tap handler.
    for (const QString& branch : branches) {
        auto* card = new TappableFrame(m_branchesContent);
        card->setObjectName(QStringLiteral("branchCard"));
        card->setAttribute(Qt::WA_StyledBackground, true);
        card->setStyleSheet(kit::cardStyle(QStringLiteral("branchCard"),
                                           kit::CardLook{m_colors.card, kit::grey(300), 16, 1}, m_scale));
        card->setMinimumHeight(kit::px(96, m_scale));
        auto* column = new QVBoxLayout(card);
        auto* shop = new QLabel(card);
        shop->setObjectName(QStringLiteral("branchIcon"));
        shop->setAlignment(Qt::AlignCenter);
        shop->setPixmap(app_icons::glyph(app_icons::Glyph::Shop, m_colors.onCard(m_colors.subText),
                                         kit::px(32, m_scale), devicePixelRatioF()));
        column->addWidget(shop);
        auto* name = new QLabel(branch, card);
        name->setObjectName(QStringLiteral("branchName"));
        name->setAlignment(Qt::AlignCenter);
        name->setWordWrap(true);
        // Caps a wrapped name at two lines plus 2 px, so a long name cannot stretch the card.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        kit::setTextColor(name, m_colors.onCard(m_colors.text));
        column->addWidget(name);
        card->setOnTap([this, branch] { openBranch(branch); });
        m_branchCards << card;
    }
}

// Reads the width from the current scale context. The column counts and side margins all follow
// from that width.
void GymDashboardScreen::relayout() {
    const ScaleContext context = ScaleContext::of(this);
    gym::placeInGrid(m_homeGrid, m_homeTiles, gym::homeGridColumns(context.width));
    if (m_branchGrid != nullptr)
        gym::placeInGrid(m_branchGrid, m_branchCards, gym::branchGridColumns(context.width));
    const int side = gym::sideMargin(context.width);
    m_tabs->setContentsMargins(side, 0, side, 0);
}

void GymDashboardScreen::selectTab(int tab) {
    m_tab = tab;
    // Reports are built lazily, and only once a gym id exists. Inserting at 2 before removing the
    // placeholder keeps the reports at index 2, and deleteLater waits until control returns to the
    // event loop.
    if (tab == 2 && !m_reports && !m_gymId.isEmpty()) {
        QWidget* placeholder = m_tabs->widget(2);
        m_reports = new ReportsScreen(m_gymId, m_tabs);
        m_tabs->insertWidget(2, m_reports);
        m_tabs->removeWidget(placeholder);
        placeholder->deleteLater();
    }
    m_tabs->setCurrentIndex(tab);
    paintTabs();
    // The home tab is rebuilt on every selection while the normal page shows, so the people counts
    // are fetched again.
    if (tab == 0 && m_page == Page::Normal) {
        buildHomeTab();
        relayout();
    }
}

// Repaints the tab stack's background and the bottom nav's selection in the gym's primary colour.
void GymDashboardScreen::paintTabs() {
    // The margins beside a capped body take the tab's own background, not a white strip around it.
    kit::setPageBackground(m_tabs, m_tab == 0 ? m_colors.background : kit::white());
    m_nav->select(m_tab, m_colors.primary, m_scale);
}

// Does nothing without a navigator. The three feature flags are read from the gym map at the
// moment of the tap.
void GymDashboardScreen::openBranch(const QString& branch) {
    auto* navigator = toolkit::Navigator::of(this);
    if (navigator == nullptr)
        return;
    navigator->push(new BranchHomeScreen(branch, m_gymId, gym::flagIsOn(m_gym, keys::kHasWorkouts),
                                         gym::flagIsOn(m_gym, keys::kHasDiets),
                                         gym::flagIsOn(m_gym, keys::kHasSupplements)));
}

void GymDashboardScreen::openMessaging() {
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(new CommunicationScreen(m_gymId));
}

void GymDashboardScreen::logout() {
    // m_leaving blocks repeated taps while a sign-out is pending. It is cleared again only when
    // readyToSignOut declines.
    if (m_leaving)
        return;
    m_leaving = true;
    QPointer<GymDashboardScreen> self(this);
    // The QPointer is passed as a parameter, not a lambda capture, so it is copied into the
    // coroutine frame and outlives this call.
    [](QPointer<GymDashboardScreen> self) -> QCoro::Task<> {
        if (!co_await readyToSignOut(self, self->m_scale)) {
            if (self)
                self->m_leaving = false;
            co_return;
        }
        // A failed sign-out is swallowed, and the screen still moves on to the login screen.
        try {
            co_await cloud::Auth::instance().signOut();
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        if (auto* navigator = toolkit::Navigator::of(self))
            navigator->replaceWithFade(new LoginScreen());
    }(self);
}

// Sets every page's fixed texts. applyGym then reapplies the translated fallbacks, and selectTab
// repaints the nav with its new labels.
void GymDashboardScreen::retranslate() {
    m_noAccountTitle->setText(toolkit::tr(QStringLiteral("error_prefix")));
    m_noAccountText->setText(toolkit::tr(QStringLiteral("no_account_data")));
    m_suspendedText->setText(toolkit::tr(QStringLiteral("subscription_suspended")));
    kit::setShownText(m_suspendedLogout, toolkit::tr(QStringLiteral("logout")));
    m_messaging->setToolTip(toolkit::tr(QStringLiteral("send_alerts_tooltip")));
    m_nav->setLabels({toolkit::tr(QStringLiteral("nav_home")), toolkit::tr(QStringLiteral("branches_title")),
                      toolkit::tr(QStringLiteral("nav_reports"))});
    if (m_page == Page::Normal)
        applyGym();
    selectTab(m_tab);
}

void GymDashboardScreen::alignTitle() {
    // The brand name follows the logo on the page's reading side, whatever its own script.
    m_bar->titleLabel()->setAlignment(
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
        Qt::AlignVCenter);
}

void GymDashboardScreen::changeEvent(QEvent* event) {
    // The null checks keep the handlers from touching widgets before the constructor has built
    // them.
    if (event->type() == QEvent::LayoutDirectionChange && m_bar != nullptr) {
        alignTitle();
        alignWithPage(m_ownerName);
    }
    if (event->type() == QEvent::LanguageChange && m_pages != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

void GymDashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double scale = ScaleContext::of(this).scale;
    // On a scale change, applyScale already rebuilds and relayouts, so the plain relayout below is
    // skipped.
    if (m_pages != nullptr && !qFuzzyCompare(scale, m_scale)) {
        m_scale = scale;
        applyScale();
        return;
    }
    if (m_page == Page::Normal)
        relayout();
}

// Applies the new m_scale to the already built pages. selectTab rebuilds the home tiles when tab 0
// is showing.
void GymDashboardScreen::applyScale() {
    m_noAccountBar->applyScale(m_scale);
    applySuspendedScale();
    m_bar->applyScale(m_scale);
    const int pad = kit::space(4, m_scale);
    m_homeContent->layout()->setContentsMargins(pad, pad, pad, pad);
    m_branchesColumn->setContentsMargins(pad, pad, pad, pad);
    QFont ownerFont = m_ownerName->font();
    ownerFont.setBold(true);
    ownerFont.setPixelSize(kit::px(20, m_scale));
    m_ownerName->setFont(ownerFont);
    m_homeGrid->setSpacing(kit::space(3, m_scale));
    // The tiles and branch cards take their sizes when built; the home tab is built again when selected.
    if (m_page == Page::Normal)
        buildBranchesTab();
    selectTab(m_tab);
    if (m_page == Page::Normal)
        relayout();
}

}  // namespace torvel

#include "moc_gym_dashboard_screen.cpp"
