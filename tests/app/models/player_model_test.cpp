/*
 * Tests PlayerModel's conversion to and from documents. toMap must write exactly fourteen keys
 * with the expected value kinds, and fromMap must read them back unchanged, including when the
 * profile photo is cleared. A document holding only joinedAt must yield the default values, age,
 * weight and height must accept integers or reals, and a missing join time must raise RecordError.
 * fullPlayer supplies a record with every field set, including non-Latin text and a join time that
 * has milliseconds.
 */
#include "app/models/player_model.h"
#include "app/models/record_error.h"
#include "tests/app/models/model_test_support.h"

#include <gtest/gtest.h>

namespace torvel::models::test {
namespace {

// isActive is set to false, the opposite of the default, so the round trip proves the flag is
// actually read.
PlayerModel fullPlayer() {
    PlayerModel player;
    player.id = QStringLiteral("p1");
    player.name = QStringLiteral("علي");
    player.email = QStringLiteral("ali@example.com");
    player.phone = QStringLiteral("07801112222");
    player.age = 27;
    player.weight = 81.5;
    player.height = 180.0;
    player.goal = QStringLiteral("تنشيف (Cutting)");
    player.notes = QStringLiteral("knee injury");
    player.profileUrl = QStringLiteral("https://files.example/players_profiles/1_me.jpg");
    player.progressImages = {QStringLiteral("https://files.example/a.jpg"),
                             QStringLiteral("https://files.example/b.jpg")};
    player.coachId = QStringLiteral("coach-uid");
    player.tenantId = QStringLiteral("t1");
    // The 5 ms must survive as ".005" in the written text.
    player.joinedAt = local(2024, 4, 1, 18, 0, 0, 5);
    player.isActive = false;
    return player;
}

TEST(PlayerModel, WritesItsFourteenKeysWithTheirKinds) {
    // The id is not one of the written keys; it is passed to fromMap separately.
    const EncodableMap expected{
        {"name", "علي"},
        {"email", "ali@example.com"},
        {"phone", "07801112222"},
        {"age", std::int64_t{27}},
        {"weight", 81.5},
        {"height", 180.0},
        {"goal", "تنشيف (Cutting)"},
        {"notes", "knee injury"},
        {"profileUrl", "https://files.example/players_profiles/1_me.jpg"},
        {"progressImages", texts({"https://files.example/a.jpg", "https://files.example/b.jpg"})},
        {"coachId", "coach-uid"},
        {"tenantId", "t1"},
        {"joinedAt", "2024-04-01T18:00:00.005"},
        {"isActive", false},
    };
    EXPECT_EQ(fullPlayer().toMap(), expected);
}

TEST(PlayerModel, ReadsBackWhatItWrites) {
    const PlayerModel player = fullPlayer();
    EXPECT_EQ(PlayerModel::fromMap(player.toMap(), player.id), player);

    PlayerModel withoutPhoto = player;
    withoutPhoto.profileUrl.reset();
    // A cleared profileUrl is still written as a key holding null rather than left out; at() would
    // throw if the key were missing.
    EXPECT_TRUE(withoutPhoto.toMap().at(EncodableValue("profileUrl")).isNull());
    EXPECT_EQ(PlayerModel::fromMap(withoutPhoto.toMap(), player.id), withoutPhoto);
}

TEST(PlayerModel, MissingKeysTakeTheirDefaults) {
    // joinedAt is the only required key, so it alone is supplied and every other field falls to
    // its default.
    const PlayerModel player =
        PlayerModel::fromMap({{"joinedAt", "2024-04-01T18:00:00.000"}}, QStringLiteral("p2"));
    PlayerModel expected;
    expected.id = QStringLiteral("p2");
    expected.joinedAt = local(2024, 4, 1, 18);
    EXPECT_EQ(player, expected);
    // A player with no stored flag counts as active.
    EXPECT_TRUE(player.isActive);
    EXPECT_EQ(player.age, 0);
    EXPECT_EQ(player.weight, 0.0);
    EXPECT_FALSE(player.profileUrl.has_value());
}

// The player app stores age, weight and height as reals; the staff forms store age as an integer.
struct MeasureCase {
    // The stored age, weight and height values and the numbers the record should read from them.
    const char* name;
    EncodableValue age;
    EncodableValue weight;
    EncodableValue height;
    qint64 expectedAge;
    double expectedWeight;
    double expectedHeight;
};

class PlayerMeasures : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(PlayerMeasures, AcceptEitherKindOfNumber) {
    const MeasureCase& c = GetParam();
    // The id argument is empty because only the measures are compared.
    const PlayerModel player = PlayerModel::fromMap(
        {{"joinedAt", "2024-04-01T18:00:00.000"}, {"age", c.age}, {"weight", c.weight}, {"height", c.height}},
        {});
    EXPECT_EQ(player.age, c.expectedAge);
    EXPECT_DOUBLE_EQ(player.weight, c.expectedWeight);
    EXPECT_DOUBLE_EQ(player.height, c.expectedHeight);
    // Whatever was stored, the record writes the kinds the forms write.
    const EncodableMap written = player.toMap();
    // An age read from a real is still written back as an int64, and weight and height are always
    // written as doubles.
    EXPECT_TRUE(written.at(EncodableValue("age")).is<std::int64_t>());
    EXPECT_TRUE(written.at(EncodableValue("weight")).is<double>());
    EXPECT_TRUE(written.at(EncodableValue("height")).is<double>());
}

// In the player-app case an age of 30.9 reads as 30, so the value is cut toward zero, not rounded.
// Integer weights and heights widen to doubles, and null values read as zero.
INSTANTIATE_TEST_SUITE_P(Documents, PlayerMeasures,
                         ::testing::Values(MeasureCase{"StaffForm", std::int64_t{30}, 80.0, 175.5, 30, 80.0,
                                                       175.5},
                                           MeasureCase{"PlayerApp", 30.9, 80.25, 175.0, 30, 80.25, 175.0},
                                           MeasureCase{"AllIntegers", std::int64_t{19}, std::int64_t{70},
                                                       std::int64_t{168}, 19, 70.0, 168.0},
                                           MeasureCase{"Nulls", EncodableValue(), EncodableValue(),
                                                       EncodableValue(), 0, 0.0, 0.0}),
                         [](const auto& info) { return info.param.name; });

TEST(PlayerModel, RequiresItsJoinTime) {
    // A document without joinedAt throws even when other keys are present.
    EXPECT_THROW(PlayerModel::fromMap({{"name", "x"}}, {}), RecordError);
    // The older createdAt key is no replacement for the record.
    EXPECT_THROW(PlayerModel::fromMap({{"createdAt", "2024-04-01T18:00:00.000"}}, {}), RecordError);
}

}  // namespace
}  // namespace torvel::models::test
