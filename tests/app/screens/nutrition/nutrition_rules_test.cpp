#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/screens/nutrition/nutrition_rules.h"

namespace {

using namespace torvel::nutrition;
using torvel::models::SupplementItem;

struct DurationCase {
    const char* text;
    qint64 days;
    bool valid;
};

class Duration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Duration, IsReadAsWholeDaysOfAtLeastOne) {
    const auto& c = GetParam();
    EXPECT_EQ(durationDays(QString::fromUtf8(c.text)), c.days) << c.text;
    EXPECT_EQ(isValidDuration(durationDays(QString::fromUtf8(c.text))), c.valid) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, Duration,
                         ::testing::Values(DurationCase{"30", 30, true}, DurationCase{"1", 1, true},
                                           DurationCase{"+7", 7, true}, DurationCase{"", 30, true},
                                           DurationCase{"abc", 30, true}, DurationCase{"2.5", 30, true},
                                           DurationCase{"0", 0, false}, DurationCase{"-3", -3, false}));

TEST(Drafts, KeepTheirKeysInOrderAndRoundTrip) {
    const QString diet = encodeDietDraft("14", " note ", {"Oats", "", " Rice "});
    EXPECT_EQ(diet.toStdString(), R"({"duration":"14","notes":" note ","meals":["Oats",""," Rice "]})");
    const auto back = decodeDietDraft(diet);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->duration, "14");
    EXPECT_EQ(back->notes, " note ");
    EXPECT_EQ(*back->meals, (QStringList{"Oats", "", " Rice "}));

    const QList<SupplementItem> items{{"Whey", "30g", "after"}, {"", "5g", ""}};
    const QString supp = encodeSupplementDraft("30", "", items);
    EXPECT_EQ(supp.toStdString(),
              R"({"duration":"30","notes":"","items":[{"name":"Whey","dose":"30g","timing":"after"},)"
              R"({"name":"","dose":"5g","timing":""}]})");
    const auto suppBack = decodeSupplementDraft(supp);
    ASSERT_TRUE(suppBack.has_value());
    EXPECT_EQ(*suppBack->items, items);
}

TEST(Drafts, MissingKeysTakeDefaultsAndLeaveListsAlone) {
    const auto diet = decodeDietDraft(R"({"notes":"n"})");
    ASSERT_TRUE(diet.has_value());
    EXPECT_EQ(diet->duration, "30");
    EXPECT_FALSE(diet->meals.has_value());
    const auto supp = decodeSupplementDraft(R"({"items":null})");
    ASSERT_TRUE(supp.has_value());
    EXPECT_FALSE(supp->items.has_value());
}

class CorruptDraft : public ::testing::TestWithParam<const char*> {};

TEST_P(CorruptDraft, CountsAsNoDraft) {
    EXPECT_FALSE(decodeDietDraft(QString::fromUtf8(GetParam())).has_value()) << GetParam();
    EXPECT_FALSE(decodeSupplementDraft(QString::fromUtf8(GetParam())).has_value()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Table, CorruptDraft,
                         ::testing::Values("", "{", "not json", "[1,2]", "42", R"({"duration":30})",
                                           R"({"notes":["x"]})", R"({"meals":"Oats","items":"Whey"})",
                                           R"({"meals":["Oats",3],"items":[{"name":"a"},7]})",
                                           R"({"meals":{},"items":[{"name":5}]})"));

TEST(Saves, KeepTrimmedMealsAndNamedItems) {
    EXPECT_EQ(keptMeals({"  Oats ", "", "   ", "Rice"}), (QStringList{"Oats", "Rice"}));
    const QList<SupplementItem> items{
        {"Whey", "", ""}, {"   ", "5g", "am"}, {"", "1", "pm"}, {" Zinc", "", ""}};
    EXPECT_EQ(namedItems(items), (QList<SupplementItem>{{"Whey", "", ""}, {" Zinc", "", ""}}));
}

TEST(DietDocument, SpreadsTheMealsOverTheFourOldKeys) {
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 30));
    const auto doc = dietDocument("p", "c", "g", start, 30, {"A", "B", "C", "D", "E"}, " n ");
    const auto text = [&](const char* key) { return doc.at(cloud::EncodableValue(key)).as<std::string>(); };
    EXPECT_EQ(text("breakfast"), "A");
    EXPECT_EQ(text("lunch"), "B");
    EXPECT_EQ(text("dinner"), "C");
    EXPECT_EQ(text("snacks"), "D\n\nE");
    EXPECT_EQ(text("notes"), " n ");
    EXPECT_EQ(text("startDate"), "2026-01-01T09:30:00.000");
    EXPECT_EQ(doc.at(cloud::EncodableValue("duration")).as<std::int64_t>(), 30);
    EXPECT_EQ(doc.size(), 12u);
    const auto two = dietDocument("p", "c", "g", start, 30, {"Oats", "Rice"}, "");
    EXPECT_EQ(two.at(cloud::EncodableValue("dinner")).as<std::string>(), "");
    EXPECT_EQ(two.at(cloud::EncodableValue("snacks")).as<std::string>(), "");
}

TEST(DietForm, TakesNonEmptyMealsOrTheOldKeys) {
    const auto fromList = dietFormFrom({{"meals", cloud::EncodableList{"A", "", "B"}}, {"duration", 7}});
    EXPECT_EQ(fromList.meals, (QStringList{"A", "B"}));
    EXPECT_EQ(fromList.duration, "7");
    const auto legacy = dietFormFrom({{"breakfast", "Eggs"}, {"lunch", ""}, {"dinner", "Fish"}});
    EXPECT_EQ(legacy.meals, (QStringList{"Eggs", "Fish"}));
    EXPECT_EQ(legacy.duration, "30");
    EXPECT_EQ(dietFormFrom({}).meals, QStringList{QString()});
    EXPECT_THROW(dietFormFrom({{"meals", "Oats"}}), std::exception);
}

TEST(History, PeriodAndStatus) {
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    EXPECT_EQ(historyPeriodText(start, 30), QStringLiteral("2026/01/01 ➡ 2026/01/31"));
    EXPECT_TRUE(planIsActive(start, 30, QDateTime(QDate(2026, 2, 1), QTime(7, 59))));
    EXPECT_FALSE(planIsActive(start, 30, QDateTime(QDate(2026, 2, 1), QTime(8, 0))));
    EXPECT_TRUE(planIsActive(start, 30, QDateTime(QDate(2025, 6, 1), QTime(8, 0))));  // not begun yet
}

TEST(History, SearchMatchesNameOrPhoneIgnoringCase) {
    EXPECT_TRUE(playerMatches("Sami", "0790", ""));
    EXPECT_TRUE(playerMatches("SAMI", "", "sam"));
    EXPECT_TRUE(playerMatches("sami", "", "sam"));
    EXPECT_TRUE(playerMatches("Ali", "0790 11", "90 1"));
    EXPECT_FALSE(playerMatches("Sami", "0790", " sam"));
    EXPECT_TRUE(playerMatches("Abu Sami", "", " sam"));
}

}  // namespace
