// Every text of the owner's screens reads at 4.5:1 on what is really painted behind it, for light and dark
// gym brands alike (the member cards' action buttons measured on their painted pixels); the home tab's page
// colour reaches the window's edges; the cards draw line icons.

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>

#include "app/screens/gym/branch_cards.h"
#include "app/screens/gym/branch_home_screen.h"
#include "app/screens/gym/communication_screen.h"
#include "app/screens/gym/gym_dashboard_screen.h"
#include "app/utils/kit/colors.h"
#include "tests/app/screens/gym/gym_fixture.h"

namespace {

using torvel::BranchHomeScreen;
using torvel::CommunicationScreen;
using torvel::GymDashboardScreen;
namespace kit = torvel::kit;

struct Brand {
    const char* name;
    cloud::EncodableMap colors;
};

class BrandLooks : public GymFixture, public ::testing::WithParamInterface<Brand> {
  protected:
    // The colour painted most often inside `rect` of `image`: what a text there is read against.
    static QColor backgroundIn(const QImage& image, const QRect& rect) {
        QMap<QRgb, int> seen;
        const QRect inside = rect.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++seen[image.pixel(x, y) | 0xFF000000u];
        QRgb most = 0;
        int count = -1;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            if (it.value() > count) {
                most = it.key();
                count = it.value();
            }
        return QColor::fromRgb(most);
    }

    // Each shown text of `screen` with the contrast of its ink on what is painted behind it.
    void expectReadable(QWidget* screen, const char* what) {
        QTest::qWait(50);
        const QImage image = m_navigator->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        int checked = 0;
        auto check = [&](QWidget* widget, const QString& text) {
            // Only what is on screen: a text scrolled out of its view shows nothing.
            const QRect shown = widget->visibleRegion().boundingRect();
            if (!widget->isVisible() || text.trimmed().isEmpty() || shown.width() < 4 || shown.height() < 4)
                return;
            widget->ensurePolished();
            const QColor ink = widget->palette().color(widget->foregroundRole());
            const QRect area(widget->mapTo(m_navigator.get(), shown.topLeft()) * ratio, shown.size() * ratio);
            const QColor back = backgroundIn(image, area);
            ++checked;
            EXPECT_GE(kit::contrastRatio(ink, back), 4.5)
                << what << ": " << widget->objectName().toStdString() << " \"" << text.left(30).toStdString()
                << "\" " << ink.name().toStdString() << " on " << back.name().toStdString();
        };
        for (QLabel* label : screen->findChildren<QLabel*>())
            if (label->pixmap().isNull())
                check(label, label->text());
        for (QPushButton* button : screen->findChildren<QPushButton*>())
            if (button->isFlat())
                check(button, button->text());
        EXPECT_GT(checked, 3) << what;
    }
};

TEST_P(BrandLooks, EveryTextReadsOnItsBrandColours) {
    seedGym(GetParam().colors);
    seedCoach("c1", "North", {{"name", "Nadia"}, {"phone", "0770"}, {"email", "n@x.test"}});
    seedCoach("c2", "North", {{"name", "Nabil"}, {"isActive", false}});
    setDocuments(
        {{"players/p1", {{"tenantId", kGym}, {"coachId", "c1"}, {"name", "Laila"}, {"goal", "Fit"}}},
         {"players/p2", {{"tenantId", kGym}, {"coachId", "c2"}, {"name", "Omar"}, {"isActive", false}}}});
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
        m_navigator->resize(size);
        auto* home = new GymDashboardScreen;
        m_navigator->push(home);
        ASSERT_TRUE(waitFor([&] { return home->page() == GymDashboardScreen::Page::Normal; }));
        auto* players = find<torvel::gym::StatTile>(home, "playersCard");
        ASSERT_TRUE(waitFor([&] { return players != nullptr && players->counts().has_value(); }));
        expectReadable(home, "home tab");
        // Beside the capped body the page keeps the home tab's colour, not a white strip.
        const QImage image = m_navigator->grab().toImage();
        auto* tabs = find<QWidget>(home, "dashboardTabs");
        ASSERT_NE(tabs, nullptr);
        // The side away from the scroll bar, which sits at the reading end.
        const int x = tabs->layoutDirection() == Qt::RightToLeft ? tabs->width() - 4 : 4;
        const QPoint edge =
            tabs->mapTo(m_navigator.get(), QPoint(x, tabs->height() / 2)) * image.devicePixelRatio();
        auto* homeTab = find<QWidget>(home, "homeTab");
        const QPoint inside =
            homeTab->mapTo(m_navigator.get(), QPoint(homeTab->width() / 2, homeTab->height() - 4)) *
            image.devicePixelRatio();
        EXPECT_LT(kit::contrastRatio(image.pixelColor(edge), image.pixelColor(inside)), 1.1)
            << "the margin is " << image.pixelColor(edge).name().toStdString() << ", the tab "
            << image.pixelColor(inside).name().toStdString();
        home->selectTab(1);
        expectReadable(home, "branches tab");

        auto* branch =
            new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, true, true);
        m_navigator->push(branch);
        branch->selectTab(1);
        ASSERT_TRUE(waitFor([&] { return branch->findChildren<torvel::BranchCoachCard*>().size() == 2; }));
        expectReadable(branch, "coach cards");
        branch->selectTab(2);
        ASSERT_TRUE(waitFor([&] { return branch->findChildren<torvel::BranchPlayerCard*>().size() == 2; }));
        expectReadable(branch, "player cards");

        auto* messaging = new CommunicationScreen(QString::fromLatin1(kGym));
        m_navigator->push(messaging);
        ASSERT_TRUE(waitFor([&] { return !messaging->isLoading(); }));
        expectReadable(messaging, "messaging");
        m_navigator->pop();
        m_navigator->pop();
        m_navigator->pop();
        QTest::qWait(50);
    }
}

// The member cards' actions (chat, message, call) paint their text and icon in an ink that reads on the
// button's own fill as painted: 4.5:1 for the label, 3:1 for the icon.
TEST_P(BrandLooks, MemberCardActionsReadOnTheirPaintedFill) {
    seedGym(GetParam().colors);
    seedCoach("c1", "North", {{"name", "Nadia"}});
    setDocuments(
        {{"players/p1", {{"tenantId", kGym}, {"coachId", "c1"}, {"name", "Laila"}, {"phone", "0770"}}}});
    auto* messaging = new CommunicationScreen(QString::fromLatin1(kGym));
    m_navigator->push(messaging);
    ASSERT_TRUE(waitFor([&] { return !messaging->isLoading() && find<QWidget>(messaging, "memberCard"); }));
    QTest::qWait(50);
    auto* card = find<QWidget>(messaging, "memberCard");
    // The card in sight, where its pixels are painted.
    for (QWidget* outer = card->parentWidget(); outer != nullptr; outer = outer->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(outer))
            scroll->ensureWidgetVisible(card);
    QTest::qWait(50);
    for (const char* name : {"chatButton", "smsButton", "callButton"}) {
        auto* button = find<QPushButton>(card, name);
        ASSERT_NE(button, nullptr) << name;
        // Painted in the window, over the card behind the button's wash.
        const QImage image =
            m_navigator->grab(QRect(button->mapTo(m_navigator.get(), QPoint(0, 0)), button->size()))
                .toImage();
        const QRect whole(QPoint(0, 0), image.size());
        const QColor fill = backgroundIn(image, whole);
        // The icon stands at the label's start: the icon's square, then the label's run.
        const qreal ratio = image.devicePixelRatio();
        const int icon = qRound(button->iconSize().width() * ratio);
        const QFontMetrics metrics(button->font());
        const int label = qRound(metrics.horizontalAdvance(button->text()) * ratio);
        const int start =
            (image.width() - icon - qRound(button->iconSize().width() * 0.4 * ratio) - label) / 2;
        const bool rtl = button->layoutDirection() == Qt::RightToLeft;
        const QRect iconArea(rtl ? image.width() - start - icon : start, 0, icon, image.height());
        const QRect labelArea(rtl ? start : image.width() - start - label, 0, label, image.height());
        const auto strongest = [&](const QRect& area) {
            double best = 1.0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    best = std::max(best, kit::contrastRatio(image.pixelColor(x, y), fill));
            return best;
        };
        EXPECT_GE(strongest(labelArea), 4.5) << name << " label on " << fill.name().toStdString();
        EXPECT_GE(strongest(iconArea), 3.0) << name << " icon on " << fill.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Brands, BrandLooks,
    ::testing::Values(Brand{"Default", {}},
                      Brand{"LightYellow", {{"primaryColor", "0xFFFFEB3B"}, {"subTextColor", "0xFFBDBDBD"}}},
                      Brand{"Black",
                            {{"primaryColor", "0xFF000000"},
                             {"backgroundColor", "0xFF000000"},
                             {"cardColor", "0xFF121212"},
                             {"textColor", "0xFFFFFFFF"},
                             {"subTextColor", "0xFF9E9E9E"}}},
                      // A dark brand whose own text colours do not read on it.
                      Brand{"DarkWithDarkText",
                            {{"primaryColor", "0xFF1A237E"},
                             {"backgroundColor", "0xFF101010"},
                             {"cardColor", "0xFF202020"},
                             {"textColor", "0xFF000000"},
                             {"subTextColor", "0xFF303030"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The owner's cards draw the kit's line icons and a drawn switch: no emoji stands in for an icon.
TEST_F(GymFixture, OwnerCardsDrawLineIconsAndASwitch) {
    seedGym();
    seedCoach("c1", "North", {{"name", "Nadia"}, {"phone", "0770"}});
    seedCoach("c2", "North", {{"name", "Nabil"}});
    auto* branch = new BranchHomeScreen(QStringLiteral("North"), QString::fromLatin1(kGym), true, true, true);
    m_navigator->push(branch);
    branch->selectTab(1);
    torvel::BranchCoachCard* card = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* each : branch->findChildren<torvel::BranchCoachCard*>())
            if (each->coachId() == QLatin1String("c1"))
                card = each;
        return card != nullptr;
    }));
    auto isEmoji = [](const QString& text) {
        for (const uint code : text.toUcs4())
            if (code >= 0x2190)
                return true;
        return false;
    };
    for (QLabel* label : card->findChildren<QLabel*>())
        EXPECT_FALSE(isEmoji(label->text())) << label->objectName().toStdString();
    for (const char* name : {"avatar", "phoneIcon"}) {
        auto* icon = find<QLabel>(card, name);
        ASSERT_NE(icon, nullptr) << name;
        EXPECT_FALSE(icon->pixmap().isNull()) << name;
    }
    for (const char* name : {"editCoachButton", "deleteCoachButton"}) {
        auto* button = find<QToolButton>(card, name);
        EXPECT_TRUE(button->text().isEmpty() || !isEmoji(button->text())) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
    }
    // The switch is drawn as a switch (wider than high) and turns the coach's record off and on.
    QCheckBox* toggle = card->statusSwitch();
    EXPECT_GT(toggle->width(), toggle->height());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] {
        const auto record = await(cloud::Store::instance().doc("users/c1").get());
        return record.get("isActive").is<bool>() && !record.get("isActive").as<bool>();
    }));

    auto* home = new GymDashboardScreen;
    m_navigator->push(home);
    ASSERT_TRUE(waitFor([&] { return home->page() == GymDashboardScreen::Page::Normal; }));
    ASSERT_NE(find<QLabel>(home, "ownerAvatar"), nullptr);
    EXPECT_FALSE(find<QLabel>(home, "ownerAvatar")->pixmap().isNull());
    for (const char* name :
         {"coachesCard", "playersCard", "coursesCard", "dietsCard", "supplementsCard", "branchesCard"}) {
        auto* tile = find<QWidget>(home, name);
        ASSERT_NE(tile, nullptr) << name;
        auto* icon = tile->findChild<QLabel*>(QStringLiteral("tileIcon"));
        ASSERT_NE(icon, nullptr) << name;
        EXPECT_FALSE(icon->pixmap().isNull()) << name;
    }
    home->selectTab(1);
    const auto icons = home->findChildren<QLabel*>(QStringLiteral("branchIcon"));
    EXPECT_EQ(icons.size(), 2);
    for (QLabel* icon : icons)
        EXPECT_FALSE(icon->pixmap().isNull());
}

}  // namespace
