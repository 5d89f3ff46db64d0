/*
 * Checks which players an advertisement reaches and how its campaign is sent. A parameter table
 * gives campaignToken one player map at a time, with age and weight bounds set on an AdModel, and
 * expects a token only when the player passes those bounds. The fixture tests store player
 * documents, run campaignQuery and then campaignTokens over the result, and drive
 * sendTargetedNotification against a fake messaging service. That service's answer for each token
 * decides what counts as delivered.
 */
#include <gtest/gtest.h>

#include "app/screens/admin/ad_campaign.h"
#include "tests/app/screens/admin/ads/campaign_fixture.h"

using platform::engine::EncodableValue;
using torvel::models::AdModel;

namespace {

// One row of the audience table: bounds copied onto an AdModel, the player map given to
// campaignToken, and whether a token is expected; what labels the row in failure output.
struct AudienceCase {
    const char* what;
    qint64 minAge, maxAge;
    double minWeight, maxWeight;
    cloud::EncodableMap player;
    bool reached;
};

// Every map holds a device token, "device" unless one is passed. Age and weight are added only
// when not null, so passing kNone leaves the key absent, which lets the table test missing fields.
cloud::EncodableMap player(EncodableValue age, EncodableValue weight, const char* token = "device") {
    cloud::EncodableMap map{{"fcm_token", token}};
    if (!age.isNull())
        map[EncodableValue("age")] = age;
    if (!weight.isNull())
        map[EncodableValue("weight")] = weight;
    return map;
}

class CampaignAudience : public ::testing::TestWithParam<AudienceCase> {};

// Only whether a token comes back is checked, not its value; every other AdModel field keeps its
// default.
TEST_P(CampaignAudience, FollowsTheAgeAndWeightBounds) {
    const AudienceCase& c = GetParam();
    AdModel ad;
    ad.minAge = c.minAge;
    ad.maxAge = c.maxAge;
    ad.minWeight = c.minWeight;
    ad.maxWeight = c.maxWeight;
    EXPECT_EQ(torvel::ads::campaignToken(ad, c.player).has_value(), c.reached) << c.what;
}

// A default EncodableValue is null, so player() leaves out any key it is passed for.
const EncodableValue kNone;

// The rows mark the edges. Age 25 passes minAge 25 and maxAge 25, so both bounds are inclusive. A
// real age of 25.9 passes maxAge 25 but fails minAge 26, so it is truncated to 25 first. Weight
// text "72.5" is parsed and passes 60 but not 80. Missing, unreadable or other-kind values count
// as 0, failing any positive minimum but passing a maximum. Zero or negative bounds mean no bound,
// minAge 30 over maxAge 20 reaches no one, and an empty token is never reached.
INSTANTIATE_TEST_SUITE_P(
    Table, CampaignAudience,
    ::testing::Values(
        AudienceCase{"no bounds", 0, 0, 0, 0, player(kNone, kNone), true},
        AudienceCase{"inside every bound", 18, 40, 60, 90, player(std::int64_t{25}, 70.0), true},
        AudienceCase{"min above max reaches no one", 30, 20, 0, 0, player(std::int64_t{25}, 70.0), false},
        AudienceCase{"age on the lower edge", 25, 0, 0, 0, player(std::int64_t{25}, kNone), true},
        AudienceCase{"age on the upper edge", 0, 25, 0, 0, player(std::int64_t{25}, kNone), true},
        AudienceCase{"real age is truncated", 0, 25, 0, 0, player(25.9, kNone), true},
        AudienceCase{"real age below the minimum", 26, 0, 0, 0, player(25.9, kNone), false},
        AudienceCase{"missing age counts as 0 against a minimum", 1, 0, 0, 0, player(kNone, kNone), false},
        AudienceCase{"missing age passes a maximum only", 0, 30, 0, 0, player(kNone, kNone), true},
        AudienceCase{"negative bound is none", -5, -1, -1, -1, player(std::int64_t{40}, 80.0), true},
        AudienceCase{"weight as text", 0, 0, 60, 0, player(kNone, EncodableValue("72.5")), true},
        AudienceCase{"weight text too low", 0, 0, 80, 0, player(kNone, EncodableValue("72.5")), false},
        AudienceCase{"unreadable weight counts as 0", 0, 0, 60, 0, player(kNone, EncodableValue("heavy")),
                     false},
        AudienceCase{"unreadable weight passes a maximum", 0, 0, 0, 90, player(kNone, EncodableValue("?")),
                     true},
        AudienceCase{"weight above the maximum", 0, 0, 0, 90, player(kNone, 90.5), false},
        AudienceCase{"no device", 0, 0, 0, 0, player(kNone, kNone, ""), false},
        AudienceCase{"age of another kind counts as 0", 0, 30, 0, 0, player(EncodableValue("old"), kNone),
                     true}));

// Uses the fixture's store and fake messaging. Every stored player also carries age 30, which the
// default unset bounds let through.
class CampaignTest : public CampaignFixture {
  protected:
    // An empty token stores a player with no device, and active false stores a frozen one.
    void addPlayer(const char* id, const char* tenant, const char* goal, const char* token,
                   bool active = true) {
        setDocument(std::string("players/") + id, {{"tenantId", tenant},
                                                   {"goal", goal},
                                                   {"fcm_token", token},
                                                   {"isActive", active},
                                                   {"age", std::int64_t{30}}});
    }
    // Runs the two steps a send uses: fetch the players matched by campaignQuery, then filter them
    // with campaignTokens. Sorting makes the comparison independent of the store's document order.
    QStringList tokensFor(const AdModel& ad) {
        const cloud::QuerySnapshot players = await(torvel::ads::campaignQuery(ad).get());
        QStringList tokens = torvel::ads::campaignTokens(ad, players.documents);
        tokens.sort();
        return tokens;
    }
};

TEST_F(CampaignTest, ChoosesPlayersByGymAndGoal) {
    addPlayer("p1", "gymA", "تنشيف (Cutting)", "a-cut");
    addPlayer("p2", "gymA", "لياقة (Fitness)", "a-fit", false);  // frozen players are reached too
    addPlayer("p3", "gymB", "تنشيف (Cutting)", "b-cut");
    // p4 matches gymB and the untargeted ad but has no token, so it is absent from every list
    // below.
    addPlayer("p4", "gymB", "لياقة (Fitness)", "");

    // With no target set, every player with a token is reached, whatever the gym or goal.
    AdModel everyone;
    EXPECT_EQ(tokensFor(everyone), (QStringList{"a-cut", "a-fit", "b-cut"}));
    AdModel gymA;
    gymA.targetTenantId = QStringLiteral("gymA");
    gymA.targetBranch = QStringLiteral("North");  // the branch plays no part
    EXPECT_EQ(tokensFor(gymA), (QStringList{"a-cut", "a-fit"}));
    AdModel cutting;
    cutting.targetGoal = QStringLiteral("تنشيف (Cutting)");
    EXPECT_EQ(tokensFor(cutting), (QStringList{"a-cut", "b-cut"}));
    AdModel allGoals;
    // This goal text is not used as a filter and gives the same three tokens as no goal; in the
    // editor it is the first choice, shown as All in English.
    allGoals.targetGoal = QStringLiteral("الكل");
    EXPECT_EQ(tokensFor(allGoals), (QStringList{"a-cut", "a-fit", "b-cut"}));
}

TEST_F(CampaignTest, SendsOneMessagePerTokenAndCountsOnlyDelivered) {
    addPlayer("p1", "gymA", "x", "ok-device");
    addPlayer("p2", "gymA", "x", "stale-device");
    addPlayer("p3", "gymA", "x", "broken-device");
    // The fake answers 404 and 500 for two of the three devices, so only ok-device counts as
    // delivered.
    m_messaging.answer("stale-device", 404);
    m_messaging.answer("broken-device", 500);
    AdModel ad;
    ad.id = QStringLiteral("ad-7");
    ad.title = QStringLiteral("Protein week");
    ad.targetUrl = QStringLiteral("nav:store");

    // Sent with an image URL and an empty body; the message body then falls back to the translated
    // default_ad_body text, as checked below.
    const auto result = await(
        torvel::ads::sendTargetedNotification(ad, QStringLiteral("https://img.example/p.png"), QString()));
    // One delivery out of three still reports sent, with the two failures only lowering delivered
    // to 1.
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.delivered, 1);
    // One access token is requested for the whole send, not one per device.
    EXPECT_EQ(m_messaging.tokenRequests(), 1);
    const auto bodies = m_messaging.bodies();
    ASSERT_EQ(bodies.size(), 3u);
    std::set<std::string> tokens;
    // Every body carries the same notification, data and android fields; only the token differs.
    for (const auto& body : bodies) {
        const auto& message = body["message"];
        tokens.insert(message["token"].get<std::string>());
        EXPECT_EQ(message["notification"]["title"], "Protein week");
        EXPECT_EQ(message["notification"]["body"],
                  platform::toolkit::tr(QStringLiteral("default_ad_body")).toStdString());
        EXPECT_EQ(message["notification"]["image"], "https://img.example/p.png");
        EXPECT_EQ(message["data"]["type"], "ad_notification");
        EXPECT_EQ(message["data"]["ad_id"], "ad-7");
        EXPECT_EQ(message["data"]["target_url"], "nav:store");
        EXPECT_EQ(message["android"]["priority"], "HIGH");
        EXPECT_EQ(message["android"]["notification"]["channel_id"], "high_importance_channel");
    }
    // Three bodies and three distinct tokens mean each device got exactly one message, failures
    // included.
    EXPECT_EQ(tokens, (std::set<std::string>{"ok-device", "stale-device", "broken-device"}));
}

TEST_F(CampaignTest, EndsQuietlyWithoutMatchingDevices) {
    addPlayer("p1", "gymA", "x", "");
    AdModel ad;
    ad.title = QStringLiteral("Nobody");
    const auto result = await(torvel::ads::sendTargetedNotification(ad, QString(), QStringLiteral("Hi")));
    // With no matching device nothing is sent: no access token is fetched and no message is
    // posted.
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(m_messaging.tokenRequests(), 0);
    EXPECT_TRUE(m_messaging.bodies().empty());
}

}  // namespace
