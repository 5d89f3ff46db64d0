/*
 * Table tests of the pure nutrition rules, with no screen or store involved. They cover how a
 * typed or stored duration is read and bounded, when a plan's end can be computed, how drafts are
 * written to and read from JSON, how stored text is shortened and direction-isolated, and how
 * saved documents and forms are built. The parameterized suites feed each row of a case table to a
 * single check.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "app/screens/nutrition/nutrition_rules.h"
#include "app/utils/date_text.h"
#include "platform/toolkit/localization.h"

namespace {

using namespace torvel::nutrition;
using torvel::periodBetween;
using torvel::models::SupplementItem;

struct DurationCase {
    const char* text;
    qint64 days;
    DurationProblem problem;
};

class Duration : public ::testing::TestWithParam<DurationCase> {};

// Each row is checked twice: for the number of days the text reads as, and for whether that number
// is refused.
TEST_P(Duration, IsReadAsWholeDaysFromOneToTenYears) {
    const auto& c = GetParam();
    EXPECT_EQ(durationDays(QString::fromUtf8(c.text)), c.days) << c.text;
    EXPECT_EQ(durationProblem(QString::fromUtf8(c.text)), c.problem) << c.text;
}

constexpr auto kOk = DurationProblem::None;
constexpr auto kShort = DurationProblem::TooShort;
constexpr auto kLong = DurationProblem::TooLong;
// The table shows the rules. Sign and surrounding spaces are accepted. Text that is not a whole
// number reads as the default of 30 without complaint, so "1e14" passes while "100000000000000" is
// refused. A whole number beyond qint64 also reads as 30, but it is still refused by its sign. The
// accepted range is 1 to 3650 inclusive.
INSTANTIATE_TEST_SUITE_P(Table, Duration,
                         ::testing::Values(DurationCase{"30", 30, kOk}, DurationCase{"1", 1, kOk},
                                           DurationCase{"+7", 7, kOk}, DurationCase{"", 30, kOk},
                                           DurationCase{"abc", 30, kOk}, DurationCase{"2.5", 30, kOk},
                                           DurationCase{"1e14", 30, kOk}, DurationCase{"3650", 3650, kOk},
                                           DurationCase{" 3650 ", 3650, kOk}, DurationCase{"0", 0, kShort},
                                           DurationCase{"-3", -3, kShort}, DurationCase{"3651", 3651, kLong},
                                           DurationCase{"100000000000000", 100000000000000, kLong},
                                           DurationCase{"9223372036854775807", 9223372036854775807, kLong},
                                           DurationCase{"99999999999999999999999", 30, kLong},
                                           DurationCase{"-99999999999999999999999", 30, kShort}));

// No problem means empty text. The too-long message receives the upper bound 3650 as its max
// argument.
TEST(Duration, ARefusalSaysTheBound) {
    EXPECT_TRUE(durationProblemText(kOk).isEmpty());
    EXPECT_EQ(durationProblemText(kShort), platform::toolkit::tr("err_duration_min"));
    EXPECT_EQ(durationProblemText(kLong), platform::toolkit::tr("err_duration_max", {{"max", "3650"}}));
}

// A stored duration is copied into the form only as a whole count in range; anything else cannot be read,
// and the copy fails instead of showing a number the cast made up.
struct StoredDurationCase {
    const char* what;
    cloud::EncodableValue stored;
    const char* form;  // nullptr: cannot be read
};

class StoredDuration : public ::testing::TestWithParam<StoredDurationCase> {};

// Each stored value goes into both a diet and a supplement document, so both form builders must
// agree. A null form means both throw.
TEST_P(StoredDuration, IsCopiedOnlyAsAWholeCountInRange) {
    const auto& c = GetParam();
    const cloud::EncodableMap diet{{"meals", cloud::EncodableList{"Oats"}}, {"duration", c.stored}};
    const cloud::EncodableMap supplement{
        {"items", cloud::EncodableList{cloud::EncodableMap{{"name", "Whey"}}}}, {"duration", c.stored}};
    if (c.form == nullptr) {
        EXPECT_THROW(dietFormFrom(diet), std::exception) << c.what;
        EXPECT_THROW(supplementFormFrom(supplement), std::exception) << c.what;
    } else {
        EXPECT_EQ(dietFormFrom(diet).duration, QString::fromLatin1(c.form)) << c.what;
        EXPECT_EQ(supplementFormFrom(supplement).duration, QString::fromLatin1(c.form)) << c.what;
    }
}

// Refused: non-finite values, a real at 2^63, a fraction, text, and even a whole 2^62. 30.0 reads
// as "30", a missing value reads as the default "30", and -4 is copied unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredDuration,
    ::testing::Values(StoredDurationCase{"NaN", std::nan(""), nullptr},
                      StoredDurationCase{"+inf", std::numeric_limits<double>::infinity(), nullptr},
                      StoredDurationCase{"-inf", -std::numeric_limits<double>::infinity(), nullptr},
                      StoredDurationCase{"1e300", 1e300, nullptr},
                      StoredDurationCase{"2^63 as a real", 9223372036854775808.0, nullptr},
                      StoredDurationCase{"2^62 whole", std::int64_t{1} << 62, nullptr},
                      StoredDurationCase{"2.5", 2.5, nullptr}, StoredDurationCase{"text", "30", nullptr},
                      StoredDurationCase{"30.0", 30.0, "30"},
                      StoredDurationCase{"-4", std::int64_t{-4}, "-4"},
                      StoredDurationCase{"missing", cloud::EncodableValue(), "30"},
                      StoredDurationCase{"14", std::int64_t{14}, "14"}));

// Counts of 2^40 days still read as a plan length, while 2^62, -2^41 and both qint64 extremes do
// not. For those, planEnd gives an invalid date rather than a wrapped one.
TEST(History, APeriodPastAnyCalendarHasNoEndAndNoOverflow) {
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    for (const qint64 days : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                              qint64{1} << 62, -(qint64{1} << 41)}) {
        EXPECT_FALSE(readablePlanDays(days)) << days;
        EXPECT_FALSE(planEnd(start, days).isValid()) << days;
    }
    EXPECT_TRUE(readablePlanDays(qint64{1} << 40));
    EXPECT_TRUE(planEnd(start, 3650).isValid());
}

// Encoding keeps the key order duration, notes, meals (or items), and keeps whitespace and empty
// entries. Decoding returns the same values.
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

// A missing duration takes the default "30", while a missing or null list leaves the optional
// empty instead of giving an empty list.
TEST(Drafts, MissingKeysTakeDefaultsAndLeaveListsAlone) {
    const auto diet = decodeDietDraft(R"({"notes":"n"})");
    ASSERT_TRUE(diet.has_value());
    EXPECT_EQ(diet->duration, "30");
    EXPECT_FALSE(diet->meals.has_value());
    const auto supp = decodeSupplementDraft(R"({"items":null})");
    ASSERT_TRUE(supp.has_value());
    EXPECT_FALSE(supp->items.has_value());
}

TEST(Drafts, AreReadWholeWhateverTheNumberOfKeys) {
    // Tens of thousands of keys beside the three the draft holds: read once each, in linear time.
    nlohmann::ordered_json draft;
    draft["duration"] = "12";
    for (int i = 0; i < 40000; ++i)
        draft["k" + std::to_string(i)] = i;
    draft["notes"] = "n";
    draft["meals"] = nlohmann::ordered_json::array({"Oats"});
    const auto diet = decodeDietDraft(QString::fromStdString(draft.dump()));
    ASSERT_TRUE(diet.has_value());
    EXPECT_EQ(diet->duration, "12");
    EXPECT_EQ(diet->notes, "n");
    EXPECT_EQ(*diet->meals, QStringList{"Oats"});
    // A repeated key counts once, as it did: the last one written.
    const auto repeated = decodeDietDraft(R"({"duration":"1","duration":"2"})");
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(repeated->duration, "2");
}

TEST(StoredText, IsShortenedBetweenCharactersAndIsolatedInSentences) {
    EXPECT_EQ(shownStoredText("Oats"), "Oats");
    // A string of 2^20 characters comes back as kShownTextLength characters followed by an
    // ellipsis.
    const QString big(1 << 20, QLatin1Char('x'));
    EXPECT_EQ(shownStoredText(big).size(), kShownTextLength + 1);
    EXPECT_TRUE(shownStoredText(big).endsWith(QStringLiteral("…")));
    // A character outside the first plane is never cut in half.
    QString emoji = QString(kShownTextLength - 1, QLatin1Char('a')) + QStringLiteral("😀😀");
    const QString cut = shownStoredText(emoji);
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
    // Left-to-right text is wrapped in the Unicode isolates U+2066 and U+2069, and right-to-left
    // text in U+2067 and U+2069. An embedded override still ends inside the closing isolate.
    EXPECT_EQ(isolatedStoredText("30g"), QChar(0x2066) + QStringLiteral("30g") + QChar(0x2069));
    EXPECT_EQ(isolatedStoredText("بعد"), QChar(0x2067) + QStringLiteral("بعد") + QChar(0x2069));
    const QString override = QChar(0x202E) + QStringLiteral("abc");
    EXPECT_TRUE(isolatedStoredText(override).endsWith(QChar(0x2069)));
}

class CorruptDraft : public ::testing::TestWithParam<const char*> {};

// Each row is refused by both decoders: empty or broken JSON, JSON that is not an object, a field
// of the wrong type, or a list holding one wrong-typed entry.
TEST_P(CorruptDraft, CountsAsNoDraft) {
    EXPECT_FALSE(decodeDietDraft(QString::fromUtf8(GetParam())).has_value()) << GetParam();
    EXPECT_FALSE(decodeSupplementDraft(QString::fromUtf8(GetParam())).has_value()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Table, CorruptDraft,
                         ::testing::Values("", "{", "not json", "[1,2]", "42", R"({"duration":30})",
                                           R"({"notes":["x"]})", R"({"meals":"Oats","items":"Whey"})",
                                           R"({"meals":["Oats",3],"items":[{"name":"a"},7]})",
                                           R"({"meals":{},"items":[{"name":5}]})"));

// Meals are trimmed and blank ones dropped. Items are dropped when their name is blank after
// trimming, but a kept item's name stays untrimmed, as " Zinc" shows.
TEST(Saves, KeepTrimmedMealsAndNamedItems) {
    EXPECT_EQ(keptMeals({"  Oats ", "", "   ", "Rice"}), (QStringList{"Oats", "Rice"}));
    const QList<SupplementItem> items{
        {"Whey", "", ""}, {"   ", "5g", "am"}, {"", "1", "pm"}, {" Zinc", "", ""}};
    EXPECT_EQ(namedItems(items), (QList<SupplementItem>{{"Whey", "", ""}, {" Zinc", "", ""}}));
}

// The first three meals fill breakfast, lunch and dinner, and the remaining ones are joined with a
// blank line into snacks. With two meals, dinner and snacks are empty strings. Notes keep their
// spaces, and the document has 12 keys.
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

// Empty meals in the list are dropped. The old keys are used only when there is no meals list. An
// empty document gives one empty meal, and a meals value that is not a list throws.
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

// A 30-day plan from 2026-01-01 08:00 shows 2026/01/31 as its last day, but it stays active until
// 2026-02-01 08:00, which is excluded. A plan that has not begun yet still counts as active.
TEST(History, PeriodAndStatus) {
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    EXPECT_EQ(historyPeriodText(start, 30, Qt::LeftToRight),
              periodBetween("2026/01/01", "2026/01/31", Qt::LeftToRight));
    EXPECT_EQ(historyPeriodText(start, 30, Qt::RightToLeft),
              periodBetween("2026/01/01", "2026/01/31", Qt::RightToLeft));
    EXPECT_TRUE(planIsActive(start, 30, QDateTime(QDate(2026, 2, 1), QTime(7, 59))));
    EXPECT_FALSE(planIsActive(start, 30, QDateTime(QDate(2026, 2, 1), QTime(8, 0))));
    EXPECT_TRUE(planIsActive(start, 30, QDateTime(QDate(2025, 6, 1), QTime(8, 0))));  // not begun yet
}

// The query matches the name case-insensitively, or the phone, as a substring; an empty query
// matches everyone. The leading space in " sam" is kept, so it matches only where a space comes
// before "sam" in the name.
TEST(History, SearchMatchesNameOrPhoneIgnoringCase) {
    EXPECT_TRUE(playerMatches("Sami", "0790", ""));
    EXPECT_TRUE(playerMatches("SAMI", "", "sam"));
    EXPECT_TRUE(playerMatches("sami", "", "sam"));
    EXPECT_TRUE(playerMatches("Ali", "0790 11", "90 1"));
    EXPECT_FALSE(playerMatches("Sami", "0790", " sam"));
    EXPECT_TRUE(playerMatches("Abu Sami", "", " sam"));
}

}  // namespace
