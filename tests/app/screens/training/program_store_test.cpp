/*
 * Tests of saving and copying training programs against the embedded backend from TrainingFixture.
 * Each test seeds the gym's tenant document through setTenant and saves a program built by
 * program(). It then reads back the tenant counter, the programs collection and the per-day
 * subcollection. This checks the quota rule, the stored fields, and the copies made by
 * loadProgramCopy and loadLastProgramCopy. Refusals surface as ProgramSaveError, whose message is
 * compared with the translated text, so these tests use the same translation keys as the store.
 */
#include "tests/app/screens/training/training_fixture.h"

#include "app/screens/training/program_store.h"
#include "tests/support/wait_for.h"

#include <limits>
#include <optional>

namespace torvel::training {
namespace toolkit = platform::toolkit;
namespace {

// Adds program builders and readers on top of TrainingFixture's signed-in coach of gym1.
class ProgramStore : public TrainingFixture {
  protected:
    // Builds a program for player p1 in gym1 with an entry in days for each index 0 to
    // trainingDays-1, each holding two exercises that share superSetId 99. Only day 0 gets its own
    // title, so later days read back with defaultDayTitle.
    ProgramToSave program(int trainingDays = 2) {
        ProgramToSave p;
        p.title = "default_program_title";
        p.playerId = "p1";
        p.tenantId = "gym1";
        p.duration = 30;
        p.trainingDays = trainingDays;
        p.restDays = 1;
        p.startDate = QDateTime(QDate(2026, 5, 10), QTime(10, 0));
        p.defaultDayTitle = "Workout";
        // Days are keyed from 0 here while the stored dayIndex starts at 1: the third day reads
        // back with dayIndex 3.
        for (int i = 0; i < trainingDays; ++i)
            p.days[i] = {WorkoutExercise("Squat", "e1", {"10"}, "", "super_set", 99),
                         WorkoutExercise("Lunge", "e2", {"8"}, "", "super_set", 99)};
        p.dayTitles[0] = "Legs";
        return p;
    }

    // at() throws when usedWorkouts is absent, so call this only after a save has written it or
    // setTenant gave it a value.
    qint64 used() {
        return document("tenants/gym1").data.at(cloud::EncodableValue("usedWorkouts")).as<std::int64_t>();
    }

    // Counts every document in programs, so it measures how many saves committed in the current
    // test.
    qint64 programCount() { return await(cloud::Store::instance().collection("programs").count()); }
};

// Two saves at usedWorkouts 4 of max 5: only one may commit, so the check and the increment cannot
// both pass for the two.
TEST_F(ProgramStore, TwoSavesAtOneBelowTheQuotaEndAtTheQuota) {
    setTenant(4, 5);
    std::optional<QString> first, second;
    QString refusal;
    // Catches the refusal into refusal instead of letting it leave the coroutine, so the losing
    // save still completes and isReady turns true.
    auto save = [&](std::optional<QString>& id) -> QCoro::Task<> {
        try {
            id = co_await saveProgram(program());
        } catch (const ProgramSaveError& error) {
            refusal = QString::fromStdString(error.what());
        }
    };
    // Both start before either commits: each reads usedWorkouts = 4.
    auto a = save(first);
    // Both tasks are started before either is awaited; waitFor keeps the event loop turning until
    // both are ready.
    auto b = save(second);
    ASSERT_TRUE(testsupport::waitFor([&] { return a.isReady() && b.isReady(); }));
    // Exactly one of the two ids is set: one save committed and the other was refused.
    EXPECT_NE(first.has_value(), second.has_value());
    EXPECT_EQ(used(), 5);
    EXPECT_EQ(programCount(), 1);
    // The refusal is the plural translation for the limit 5, with max filled in as the same
    // number.
    EXPECT_EQ(refusal, toolkit::trCount("err_quota_exceeded_programs", 5, {{"max", "5"}}));
}

// An absent usedWorkouts counts as 0 and an absent maxWorkouts acts as a limit of 100, so 99 saves
// and 100 is refused.
TEST_F(ProgramStore, QuotaTable) {
    struct Case {
        std::optional<qint64> used, max;
        bool saved;
        const char* refusalKey;
    };
    const Case cases[] = {{std::nullopt, std::nullopt, true, nullptr},
                          {99, std::nullopt, true, nullptr},
                          {100, std::nullopt, false, "err_quota_exceeded_programs"},
                          {3, 3, false, "err_quota_exceeded_programs"},
                          {2, 3, true, nullptr}};
    // Each case rewrites the same tenant document; programs saved by earlier cases stay but are
    // not checked here.
    for (const auto& c : cases) {
        setTenant(c.used, c.max);
        try {
            await(saveProgram(program()));
            EXPECT_TRUE(c.saved);
            // After a save the counter is one more than before, a missing counter starting from 0:
            // 2 of 3 becomes 3, none becomes 1.
            EXPECT_EQ(used(), c.used.value_or(0) + 1);
        } catch (const ProgramSaveError& error) {
            EXPECT_FALSE(c.saved);
            // The message uses the limit for both the count and max: {3,3} gives 3, {100,none}
            // gives 100.
            EXPECT_EQ(QString::fromStdString(error.what()),
                      toolkit::trCount(c.refusalKey, c.max.value_or(100),
                                       {{"max", QString::number(c.max.value_or(100))}}));
        }
    }
}

// No setTenant call, so tenants/gym1 does not exist; the save must fail with the tenant-missing
// message and write no program.
TEST_F(ProgramStore, MissingGymIsRefused) {
    EXPECT_THROW(
        {
            try {
                await(saveProgram(program()));
            } catch (const ProgramSaveError& error) {
                EXPECT_EQ(QString::fromStdString(error.what()), toolkit::tr("err_tenant_data_missing"));
                // Rethrows so EXPECT_THROW still sees the ProgramSaveError after its message was
                // checked.
                throw;
            }
        },
        ProgramSaveError);
    EXPECT_EQ(programCount(), 0);
}

// A three-day program at 0 of 10 writes one programs document plus one daily_workouts document per
// training day, then both copy loaders read it back.
TEST_F(ProgramStore, WritesTheProgramAndOneDocumentPerTrainingDay) {
    setTenant(0, 10);
    const QString id = await(saveProgram(program(3)));
    const auto stored = document("programs/" + id.toStdString());
    ASSERT_TRUE(stored.exists);
    EXPECT_EQ(stored.get("title").as<std::string>(), "default_program_title");
    // coachId comes from the signed-in account, not from the ProgramToSave.
    EXPECT_EQ(stored.get("coachId").as<std::string>(), m_coachId.toStdString());
    EXPECT_EQ(stored.get("trainingDays").as<std::int64_t>(), 3);
    // Only the first 19 characters are compared, so whatever follows the seconds in the stored
    // string is ignored.
    EXPECT_EQ(stored.get("startDate").as<std::string>().substr(0, 19), "2026-05-10T10:00:00");
    EXPECT_TRUE(stored.get("createdAt").is<cloud::Timestamp>());
    const auto days = await(cloud::Store::instance()
                                .collection("programs/" + id.toStdString() + "/daily_workouts")
                                .orderBy("dayIndex")
                                .get());
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days.documents[0].get("title").as<std::string>(), "Legs");
    EXPECT_EQ(days.documents[1].get("title").as<std::string>(), "Workout");
    EXPECT_EQ(days.documents[2].get("dayIndex").as<std::int64_t>(), 3);
    EXPECT_FALSE(days.documents[0].get("isRest").as<bool>());
    const auto& exercises = days.documents[0].get("exercises").as<cloud::EncodableList>();
    ASSERT_EQ(exercises.size(), 2u);
    // The second exercise of the first day keeps its superSetId through fromMap.
    EXPECT_EQ(WorkoutExercise::fromMap(exercises[1].as<cloud::EncodableMap>()).superSetId, 99);

    // And the copy reads it back whole.
    const auto copy = await(loadProgramCopy(id, "Untitled"));
    ASSERT_TRUE(copy.has_value());
    // The copy holds counts as text: 30 and 3.
    EXPECT_EQ(copy->duration, "30");
    EXPECT_EQ(copy->trainingDays, "3");
    EXPECT_EQ(copy->dayTitles.value(1), "Workout");
    EXPECT_EQ(copy->days.value(2).size(), 2);
    const auto last = await(loadLastProgramCopy("p1", "Untitled"));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->dayTitles.value(0), "Legs");
    // A player with no stored program gives an empty optional, not an error.
    EXPECT_FALSE(await(loadLastProgramCopy("nobody", "Untitled")).has_value());
}

// A program with only playerId and one day with only dayIndex: the copy fills duration 30, three
// training days, one rest day and the caller's fallback title.
TEST_F(ProgramStore, CopiesFallBackAndFailWhole) {
    setDocument("programs/old", {{cloud::EncodableValue("playerId"), cloud::EncodableValue("p1")}});
    setDocument("programs/old/daily_workouts/d1",
                {{cloud::EncodableValue("dayIndex"), cloud::EncodableValue(std::int64_t{1})}});
    const auto copy = await(loadProgramCopy("old", "Untitled"));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->duration, "30");
    EXPECT_EQ(copy->trainingDays, "3");
    EXPECT_EQ(copy->restDays, "1");
    EXPECT_EQ(copy->dayTitles.value(0), "Untitled");
    // Stored dayIndex 1 is copy index 0; with no exercises field its list is empty.
    EXPECT_TRUE(copy->days.value(0).isEmpty());
    // A program document that does not exist gives an empty optional, not a throw.
    EXPECT_FALSE(await(loadProgramCopy("missing", "Untitled")).has_value());

    // A second day whose exercises cannot be read: the whole copy fails.
    setDocument("programs/old/daily_workouts/d2",
                {{cloud::EncodableValue("dayIndex"), cloud::EncodableValue(std::int64_t{2})},
                 {cloud::EncodableValue("exercises"), cloud::EncodableList{cloud::EncodableValue("bad")}}});
    // An exercise list holding a string instead of a map makes loadProgramCopy throw instead of
    // skipping that day.
    EXPECT_ANY_THROW(await(loadProgramCopy("old", "Untitled")));
}

TEST_F(ProgramStore, CopiesOnlyWholeStoredCounts) {
    // Another writer may store any real as the duration: only a whole count in range is copied, anything
    // else makes the whole copy fail as a wrong kind does.
    const double inf = std::numeric_limits<double>::infinity();
    // Each stored duration is paired with the text the copy should hold, or nullopt where loading
    // must throw.
    const struct {
        double stored;
        std::optional<QString> duration;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
        {1e300, std::nullopt},
        {9223372036854775808.0, std::nullopt},  // 2^63, one beyond the largest 64-bit integer
        {2.5, std::nullopt},
        {30.0, QString("30")},
        {45.0, QString("45")},
    };
    // The day document is written once; only the program document changes per case.
    setDocument("programs/p/daily_workouts/d1",
                {{cloud::EncodableValue("dayIndex"), cloud::EncodableValue(std::int64_t{1})}});
    for (const auto& c : cases) {
        // Labels each failure with the stored double, since several cases fail the same way.
        SCOPED_TRACE(c.stored);
        setDocument("programs/p", {{cloud::EncodableValue("playerId"), cloud::EncodableValue("p1")},
                                   {cloud::EncodableValue("duration"), cloud::EncodableValue(c.stored)}});
        if (!c.duration) {
            EXPECT_ANY_THROW(await(loadProgramCopy("p", "Untitled")));
            continue;
        }
        const auto copy = await(loadProgramCopy("p", "Untitled"));
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(copy->duration, *c.duration);
        // trainingDays is not stored, so it still takes the default 3 whenever duration is read.
        EXPECT_EQ(copy->trainingDays, "3");
    }
}

}  // namespace
}  // namespace torvel::training
