/*
 * Runs the quota rules against the embedded store. It checks checkPlanQuota's outcome for each gym
 * state, and how commitPlanWithQuota refuses when two saves race for the last slot or when the gym
 * is unknown. Each call is awaited to its end by the test.
 */
#include "tests/app/screens/nutrition/nutrition_fixture.h"

#include <qcoro/qcorotask.h>

namespace {

using torvel::PlanKind;
using torvel::QuotaCheck;

class PlanQuotaTest : public NutritionFixture {
  protected:
    cloud::EncodableMap plan() { return {{"playerId", "p1"}, {"notes", "n"}}; }
};

TEST_F(PlanQuotaTest, TheOpeningTestNamesWhatBlocks) {
    struct Case {
        const char* what;
        bool gym;
        cloud::EncodableMap counters;
        QuotaCheck::Outcome outcome;
    };
    // The cases run in order, and each one that has a gym rewrites the gym document, so no
    // counters carry over from the previous case. The first case runs before any gym document
    // exists.
    const std::vector<Case> cases{
        {"no gym document", false, {}, QuotaCheck::Outcome::GymMissing},
        {"missing counters are 100 and 0", true, {}, QuotaCheck::Outcome::Open},
        {"one left", true, {{"maxDiets", 3}, {"usedDiets", 2}}, QuotaCheck::Outcome::Open},
        {"used up", true, {{"maxDiets", 3}, {"usedDiets", 3}}, QuotaCheck::Outcome::QuotaExceeded},
        {"a limit of 0", true, {{"maxDiets", 0}}, QuotaCheck::Outcome::QuotaExceeded},
    };
    for (const Case& c : cases) {
        if (c.gym)
            seedGym(c.counters);
        EXPECT_EQ(await(torvel::checkPlanQuota(PlanKind::Diets, m_coachId)).outcome, c.outcome) << c.what;
    }
    // The user document is rewritten without tenantId, which gives NoGym. This differs from
    // GymMissing, where the id is known but its document does not exist.
    setDocument("users/" + m_coachId.toStdString(), {{"role", "coach"}});
    EXPECT_EQ(await(torvel::checkPlanQuota(PlanKind::Diets, m_coachId)).outcome, QuotaCheck::Outcome::NoGym);
}

TEST_F(PlanQuotaTest, TwoConcurrentSavesAtOneBelowTheLimitEndAtTheLimit) {
    seedGym({{"maxSupplements", 5}, {"usedSupplements", 4}});
    const auto collection = cloud::Store::instance().collection("supplements");
    const QString gymId = QString::fromLatin1(kGymId);
    // Both saves are created before either is awaited, so both race for the one slot left (4 of 5
    // used). One commits, and the other must throw QuotaRefused carrying the limit 5, leaving 5
    // used and one plan.
    QCoro::Task<> first = torvel::commitPlanWithQuota(PlanKind::Supplements, gymId, collection.doc(), plan());
    QCoro::Task<> second =
        torvel::commitPlanWithQuota(PlanKind::Supplements, gymId, collection.doc(), plan());
    await(std::move(first));
    try {
        await(std::move(second));
        FAIL() << "the second save passed the quota";
    } catch (const torvel::QuotaRefused& refused) {
        EXPECT_EQ(refused.max(), 5);
    }
    EXPECT_EQ(gym().get("usedSupplements").as<std::int64_t>(), 5);
    EXPECT_EQ(plans("supplements").size(), 1u);
}

TEST_F(PlanQuotaTest, NothingIsWrittenWhenTheGymIsMissingOrUnnamed) {
    const auto collection = cloud::Store::instance().collection("diets");
    // No gym document is seeded here, so a named but missing gym and an empty gym id both give
    // GymUnknown, and neither leaves a plan behind.
    EXPECT_THROW(await(torvel::commitPlanWithQuota(PlanKind::Diets, QString::fromLatin1(kGymId),
                                                   collection.doc(), plan())),
                 torvel::GymUnknown);
    EXPECT_THROW(await(torvel::commitPlanWithQuota(PlanKind::Diets, QString(), collection.doc(), plan())),
                 torvel::GymUnknown);
    EXPECT_TRUE(plans("diets").empty());
}

}  // namespace
