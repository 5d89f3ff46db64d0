/*
 * Tests the pure rules behind the program builder: which colour and header a set type gets, how
 * consecutive group ids split a day into blocks, how the course numbers are read and clamped, how
 * ticked entries are gathered into a group or ungrouped, how new group ids avoid collisions, and
 * how a draft is written to JSON and read back. The helpers build days whose entries carry fixed
 * reps and uids counted from 100, and the grouping cases refer to entries by position and
 * translate those positions into uids before calling the rules.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/screens/training/program_rules.h"
#include "app/utils/kit/colors.h"

namespace torvel::training {
namespace {

// Each entry gets the id "id_" plus its name, the reps 15 and 12 and empty notes, so two entries
// differ only by name, group id and type.
WorkoutExercise entry(const char* name, std::optional<qint64> group = std::nullopt,
                      const char* type = "normal") {
    return WorkoutExercise(QString::fromUtf8(name), QStringLiteral("id_") + QString::fromUtf8(name),
                           {"15", "12"}, QString(), QString::fromUtf8(type), group);
}

// Uids start at 100 and rise in list order, so 99 is never issued and can stand for an entry that
// no longer exists.
DayEntries dayOf(const QList<WorkoutExercise>& exercises) {
    DayEntries day;
    quint64 uid = 100;
    for (const auto& exercise : exercises)
        day << BuilderEntry{uid++, exercise};
    return day;
}

// Joining the names gives one string per order; for example "ABDCE" shows that D was moved up
// behind B.
QString names(const DayEntries& day) {
    QString out;
    for (const auto& e : day)
        out += e.exercise.exerciseName;
    return out;
}

TEST(SetTypes, ColourTheSameWhateverTheCaseOfTheStoredKey) {
    struct Case {
        const char* type;
        QColor colour;
    };
    // Lookup ignores case and treats a space and an underscore alike, so "Super Set" and
    // "SUPER_SET" both give red; any type it does not know, including the empty string and the
    // Arabic word, falls back to blue.
    const Case cases[] = {
        {"super_set", kit::red()},   {"Super Set", kit::red()},   {"SUPER_SET", kit::red()},
        {"drop_set", kit::orange()}, {"Drop Set", kit::orange()}, {"pyramid", kit::purple()},
        {"Circuit", kit::green()},   {"circuit", kit::green()},   {"Warm up", kit::grey()},
        {"warmup", kit::grey()},     {"tri_set", kit::blue()},    {"giant_set", kit::blue()},
        {"Normal", kit::blue()},     {"", kit::blue()},           {"عادي", kit::blue()}};
    for (const auto& c : cases)
        EXPECT_EQ(setTypeColor(QString::fromUtf8(c.type)), c.colour) << c.type;
    // The failure colour is checked only by its alpha: the same for either case, and below 0.9.
    EXPECT_EQ(setTypeColor("failure").alphaF(), setTypeColor("Failure").alphaF());
    EXPECT_LT(setTypeColor("failure").alphaF(), 0.9);
}

TEST(SetTypes, NormalTypesHaveNoHeader) {
    // Case is ignored, and the Arabic word counts as normal too; "normal " with a trailing space
    // does not, so the type is not trimmed, and the empty string is not normal either.
    for (const char* type : {"normal", "Normal", "NORMAL", "عادي"})
        EXPECT_TRUE(isNormalSetType(QString::fromUtf8(type))) << type;
    for (const char* type : {"", "drop_set", "super_set", "normal "})
        EXPECT_FALSE(isNormalSetType(QString::fromUtf8(type))) << type;
}

TEST(Blocks, FollowRunsOfOneGroupId) {
    struct Case {
        QList<std::optional<qint64>> ids;
        QList<int> counts;
    };
    // Blocks are runs of equal consecutive ids: {5,5,null,5} gives 2,1,1, because the null entry
    // stands alone and the later 5 starts a new run; an empty list gives no blocks at all.
    const Case cases[] = {{{5, 5, std::nullopt, 5}, {2, 1, 1}},
                          {{7, 8, 7}, {1, 1, 1}},
                          {{std::nullopt, std::nullopt}, {1, 1}},
                          {{}, {}},
                          {{3, 3, 3}, {3}}};
    for (const auto& c : cases) {
        QList<WorkoutExercise> list;
        for (const auto& id : c.ids)
            list << entry("x", id);
        QList<int> counts;
        for (const auto& block : exerciseBlocks(list))
            counts << block.count;
        EXPECT_EQ(counts, c.counts);
    }
}

TEST(CourseNumbers, AreReadOnceAndBounded) {
    struct Case {
        const char *duration, *training, *rest;
        CourseNumbers expected;
    };
    // Empty or unparsable text falls back to 30, 1 and 1; zero and negatives are raised to 1; the
    // caps are 365 days, 30 training days and 30 rest days; surrounding spaces are trimmed, so "
    // 12 " reads as 12.
    const Case cases[] = {
        {"30", "3", "1", {30, 3, 1}},          {"45", "5", "2", {45, 5, 2}},  {"", "", "", {30, 1, 1}},
        {"abc", "x", "y", {30, 1, 1}},         {"0", "0", "0", {1, 1, 1}},    {"-5", "-2", "-1", {1, 1, 1}},
        {"99999", "500", "99", {365, 30, 30}}, {" 12 ", "4", "1", {12, 4, 1}}};
    for (const auto& c : cases) {
        const auto n = readCourseNumbers(c.duration, c.training, c.rest);
        EXPECT_EQ(n.duration, c.expected.duration) << c.duration;
        EXPECT_EQ(n.trainingDays, c.expected.trainingDays) << c.training;
        EXPECT_EQ(n.restDays, c.expected.restDays) << c.rest;
    }
}

struct GroupCase {
    const char* name;
    QList<WorkoutExercise> day;
    QList<int> ticked;  // positions whose uids are ticked, in ticking order; -1 an entry deleted since
    QString expectedOrder;
    QList<int> grouped;  // positions of the new group's members afterwards
    // A case expects a change unless it says otherwise.
    bool changed = true;
};

class Grouping : public testing::TestWithParam<GroupCase> {};

TEST_P(Grouping, GathersTheTickedEntriesAtTheFirstOfThem) {
    const auto& c = GetParam();
    DayEntries day = dayOf(c.day);
    QList<quint64> ticks;
    // A position of -1 becomes uid 99, which dayOf never issues, so it acts as the tick of a
    // deleted entry.
    for (int position : c.ticked)
        ticks << (position < 0 ? 99 : day[position].uid);
    EXPECT_EQ(applyGrouping(day, ticks, "circuit", 4242), c.changed);
    EXPECT_EQ(names(day), c.expectedOrder);
    for (int i = 0; i < day.size(); ++i) {
        const bool member = c.grouped.contains(i);
        // Entries outside the expected group must not carry the new id 4242.
        EXPECT_EQ(day[i].exercise.superSetId == 4242, member) << i;
        if (member) {
            EXPECT_EQ(day[i].exercise.type, "circuit");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Selections, Grouping,
    testing::Values(
        GroupCase{"TickedOutOfOrder",
                  {entry("A"), entry("B"), entry("C"), entry("D"), entry("E")},
                  {3, 1},
                  "ABDCE",
                  {1, 2}},
        GroupCase{"AdjacentPair", {entry("A"), entry("B"), entry("C")}, {0, 1}, "ABC", {0, 1}},
        GroupCase{"OneTickChangesNothing", {entry("A"), entry("B")}, {1}, "AB", {}, false},
        GroupCase{
            "TickOfADeletedEntryIsIgnored", {entry("A"), entry("B"), entry("C")}, {-1, 2}, "ABC", {}, false},
        GroupCase{
            "DeletedTickLeavesTheLiveOnes", {entry("A"), entry("B"), entry("C")}, {0, -1, 2}, "ACB", {0, 1}},
        GroupCase{
            "MiddleOfAGroupWithAnEntryFurtherDown",
            {entry("X", 1, "super_set"), entry("Y", 1, "super_set"), entry("Z", 1, "super_set"), entry("W")},
            {1, 3},
            "XYWZ",
            {1, 2}},
        GroupCase{"DropSetMemberTakesTheGroupType",
                  {entry("A", std::nullopt, "drop_set"), entry("B")},
                  {0, 1},
                  "AB",
                  {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Grouping, TicksFollowEntriesNotPositions) {
    // Ticking B and D, then deleting A: the ticks still name B and D, now at positions 0 and 2.
    DayEntries day = dayOf({entry("A"), entry("B"), entry("C"), entry("D")});
    const QList<quint64> ticks{day[1].uid, day[3].uid};
    day.removeFirst();
    // Grouping finds entries by uid, so B and D are gathered after A's removal, and C stays
    // outside the group with no id.
    ASSERT_TRUE(applyGrouping(day, ticks, "super_set", 7));
    EXPECT_EQ(names(day), "BDC");
    EXPECT_EQ(day[0].exercise.superSetId, 7);
    EXPECT_EQ(day[1].exercise.superSetId, 7);
    EXPECT_FALSE(day[2].exercise.superSetId.has_value());
}

TEST(Grouping, UngroupDissolvesEverySplitRun) {
    DayEntries day =
        dayOf({entry("X", 1, "super_set"), entry("W", 2, "circuit"), entry("Z", 1, "super_set")});
    // Both X and Z carry id 1 even though W sits between them; both lose the id and go back to
    // "normal", while W keeps 2, and a second call finds nothing and returns false.
    EXPECT_TRUE(ungroup(day, 1));
    EXPECT_EQ(names(day), "XWZ");
    for (int i : {0, 2}) {
        EXPECT_FALSE(day[i].exercise.superSetId.has_value());
        EXPECT_EQ(day[i].exercise.type, "normal");
    }
    EXPECT_EQ(day[1].exercise.superSetId, 2);
    EXPECT_FALSE(ungroup(day, 1));
}

TEST(Grouping, IdsFromOneMillisecondNeverMerge) {
    OrderedDays<DayEntries> days;
    // Time 1000 is already in use on day 0, so it steps to 1001; with 1001 as the last id issued,
    // the next one is 1002 even though 1001 is unused; 5000 is above both and is taken as it is.
    days[0] = dayOf({entry("A", 1000), entry("B", 1000), entry("C"), entry("D")});
    // The clock reads 1000 again: the id moves past the one in use, and past the last one issued.
    const qint64 first = newGroupId(1000, 0, days);
    EXPECT_EQ(first, 1001);
    const qint64 second = newGroupId(1000, first, days);
    EXPECT_EQ(second, 1002);
    EXPECT_EQ(newGroupId(5000, second, days), 5000);
}

// The titles are inserted as day 2 and then day 0, one of them in Arabic, day 5 is empty, and Fly
// has no reps and no group id.
DraftContent sampleDraft() {
    DraftContent draft;
    draft.duration = "45";
    draft.trainingDays = "3";
    draft.restDays = "1";
    OrderedDays<QString> titles;
    titles[2] = "Legs";
    titles[0] = "صدر";
    draft.dayTitles = titles;
    OrderedDays<QList<WorkoutExercise>> days;
    days[0] = {WorkoutExercise("Bench", "e1", {"15", "12"}, "slow", "super_set", 1712),
               WorkoutExercise("Fly", "e2", {}, "", "normal")};
    days[5] = {};
    draft.daysData = days;
    return draft;
}

TEST(Draft, RoundTripsByteForByteInKeyOrder) {
    const QByteArray text = encodeDraft(sampleDraft());
    // Keys keep their insertion order ("2" before "0"), a missing group id is written as null, and
    // the Arabic text appears as raw UTF-8.
    const QByteArray expected =
        R"({"duration":"45","trainingDays":"3","restDays":"1","dayTitles":{"2":"Legs","0":"صدر"},)"
        R"("daysData":{"0":[{"exerciseName":"Bench","exerciseId":"e1","repsPerSet":["15","12"],"notes":"slow",)"
        R"("type":"super_set","superSetId":1712},{"exerciseName":"Fly","exerciseId":"e2","repsPerSet":[],)"
        R"("notes":"","type":"normal","superSetId":null}],"5":[]}})";
    EXPECT_EQ(text.toStdString(), expected.toStdString());
    const auto decoded = decodeDraft(text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, sampleDraft());
    // Encoding again gives identical bytes, so decoding keeps the key order of the text.
    EXPECT_EQ(encodeDraft(*decoded), text);
}

TEST(Draft, MissingKeysTakeTheStartValues) {
    // Missing trainingDays and restDays become "3" and "1", the empty duration stays empty,
    // missing dayTitles stays absent, and an exercise without a type becomes "Normal" with a
    // capital N.
    const auto decoded = decodeDraft(R"({"duration":"","daysData":{"0":[{"exerciseName":"A"}]}})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->duration, "");
    EXPECT_EQ(decoded->trainingDays, "3");
    EXPECT_EQ(decoded->restDays, "1");
    EXPECT_FALSE(decoded->dayTitles.has_value());
    const auto a = decoded->daysData->value(0).first();  // value() answers a copy: keep the element
    EXPECT_EQ(a.type, "Normal");
    EXPECT_FALSE(a.superSetId.has_value());
}

TEST(Draft, CorruptDraftsAreRefusedWhole) {
    // Each text is refused as a whole, with an error: a wrong value type, a non-numeric day key, a
    // day that is not an array, a negative day, a leading zero, or a key that appears twice.
    const char* corrupt[] = {
        "not json",
        "[1,2]",
        R"({"duration":30})",
        R"({"dayTitles":{"x":"Legs"}})",
        R"({"dayTitles":{"0":"ok","1":5}})",
        R"({"daysData":{"0":[{"exerciseName":"A"}],"1":[5]}})",
        R"({"daysData":{"0":[{"superSetId":1.5}]}})",
        R"({"daysData":{"0":[{"repsPerSet":[12]}]}})",
        R"({"daysData":{"0":{}}})",
        R"({"daysData":{"-1":[]}})",
        // Only days the program can have, each named once.
        R"({"daysData":{"30":[]}})",
        R"({"dayTitles":{"2147483647":"Legs"}})",
        R"({"daysData":{"007":[]}})",
        R"({"dayTitles":{"1":"A","1":"B"}})",
        R"({"daysData":{"0":[],"0":[]}})",
    };
    for (const char* text : corrupt) {
        QString error;
        EXPECT_FALSE(decodeDraft(text, &error).has_value()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(Draft, DayBoundsTable) {
    struct Case {
        const char* day;
        bool accepted;
    };
    // Days 0 to 29 are accepted; 30 and above are refused, and so is 2147483648, which overflows
    // int, as are a "+" sign or a leading space.
    for (const auto& c :
         {Case{"0", true}, Case{"29", true}, Case{"30", false}, Case{"31", false}, Case{"1000", false},
          Case{"2147483648", false}, Case{"+1", false}, Case{" 1", false}}) {
        const QByteArray text =
            QByteArray(R"({"dayTitles":{")") + c.day + R"(":"T"},"daysData":{")" + c.day + R"(":[]}})";
        const auto decoded = decodeDraft(text);
        EXPECT_EQ(decoded.has_value(), c.accepted) << c.day;
        if (decoded)
            EXPECT_EQ(decoded->dayTitles->value(QString(c.day).toInt()), "T") << c.day;
    }
}

TEST(Draft, ALargeDraftReadsWholeAndInTheOrderWritten) {
    // Every day of the program, written out of order, one with 40,000 exercises; and a draft of 40,000
    // day names, which no program has.
    DraftContent draft;
    draft.duration = "30";
    draft.trainingDays = "30";
    draft.restDays = "1";
    OrderedDays<QString> titles;
    OrderedDays<QList<WorkoutExercise>> days;
    // Days are written from 29 down to 0; after decoding, the first entry is still day 29, so the
    // order written is kept and not sorted.
    for (int i = kMaxTrainingDays - 1; i >= 0; --i) {
        titles[i] = QString("Day %1").arg(i);
        days[i] = {WorkoutExercise(QString("E%1").arg(i), "e", {"10"}, "", "normal")};
    }
    QList<WorkoutExercise> many;
    for (int i = 0; i < 40000; ++i)
        many << WorkoutExercise(QString("X%1").arg(i), QString("x%1").arg(i), {"8", "6"}, "", "normal");
    days[7] = many;
    draft.dayTitles = titles;
    draft.daysData = days;
    const QByteArray text = encodeDraft(draft);
    const auto decoded = decodeDraft(text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, draft);
    EXPECT_EQ(decoded->daysData->entries().first().first, kMaxTrainingDays - 1);
    EXPECT_EQ(decoded->daysData->value(7).size(), 40000);
    EXPECT_EQ(encodeDraft(*decoded), text);

    // 40,000 day titles are far more than the program's days allow; the only check is that the
    // error message contains "30".
    QByteArray names = R"({"dayTitles":{)";
    for (int i = 0; i < 40000; ++i)
        names += (i ? "," : "") + QByteArray("\"") + QByteArray::number(i) + "\":\"t\"";
    names += "}}";
    QString error;
    EXPECT_FALSE(decodeDraft(names, &error).has_value());
    EXPECT_TRUE(error.contains("30")) << error.toStdString();
}

}  // namespace
}  // namespace torvel::training
