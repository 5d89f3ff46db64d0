/*
 * Counts the plans that each gym may hold of each kind against a maximum kept on the gym's tenants
 * document. checkPlanQuota is a read-only lookup from coach to gym to counters.
 * commitPlanWithQuota lets one save per gym through at a time within this program and re-reads the
 * counters. It then commits the plan together with a counter increment and a server-side condition
 * that the counter is still below its maximum. A commit refused by that condition surfaces as
 * QuotaRefused, carrying the maximum read afresh.
 */
#include "app/services/plan_quota.h"

#include <qcoro/qcorosignal.h>
#include <QObject>
#include <QSet>

namespace torvel {

namespace {

// Hands the quota step of one gym to one save at a time within this program.
class GymGate : public QObject {
    Q_OBJECT
  public:
    static GymGate& instance() {
        static GymGate gate;
        return gate;
    }
    // Gyms whose quota step is in progress; waiters are woken by released and check this set
    // again.
    QSet<QString> busy;

  signals:
    void released();
};

// Holds a gym's gate for the lifetime of the step, whichever way it ends.
struct GateHold {
    explicit GateHold(QString gym) : m_gym(std::move(gym)) { GymGate::instance().busy.insert(m_gym); }
    // Releasing in the destructor frees the gym even when the step throws or its coroutine is
    // destroyed, and the signal wakes every waiter.
    ~GateHold() {
        GymGate::instance().busy.remove(m_gym);
        emit GymGate::instance().released();
    }
    // Copying is barred so that a gym is released exactly once.
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;

  private:
    QString m_gym;
};

qint64 wholeNumberAt(const cloud::DocumentSnapshot& document, const std::string& key, qint64 fallback) {
    // Only a stored 64-bit integer counts; a null value gives the fallback, and any other type,
    // such as a double or a string, throws.
    const cloud::EncodableValue& value = document.get(key);
    if (const auto* integer = value.getIf<std::int64_t>())
        return *integer;
    if (value.isNull())
        return fallback;
    throw std::runtime_error("tenants." + key + " is not a whole number");
}

const char* kindSuffix(PlanKind kind) {
    switch (kind) {
        case PlanKind::Workouts:
            return "Workouts";
        case PlanKind::Diets:
            return "Diets";
        case PlanKind::Supplements:
            return "Supplements";
    }
    // Reached only for a value outside the three listed kinds, which gives the bare keys "max" and
    // "used".
    return "";
}

}  // namespace

std::string quotaMaxKey(PlanKind kind) {
    // Diets, for example, gives "maxDiets" here and "usedDiets" below.
    return std::string("max") + kindSuffix(kind);
}

std::string quotaUsedKey(PlanKind kind) {
    return std::string("used") + kindSuffix(kind);
}

QCoro::Task<QString> coachGymId(QString coachId) {
    const auto reference = cloud::Store::instance().collection("users").doc(coachId.toStdString());
    const cloud::DocumentSnapshot coach = co_await reference.get();
    QString gym;
    if (coach.exists) {
        // The gym is the coach's tenantId; a missing user document and a tenantId that is not a
        // string both give an empty id.
        if (const auto* text = coach.get("tenantId").getIf<std::string>())
            gym = QString::fromStdString(*text);
    }
    co_return gym;
}

QCoro::Task<QuotaCheck> checkPlanQuota(PlanKind kind, QString coachId) {
    QuotaCheck check;
    const QString gym = co_await coachGymId(coachId);
    if (gym.isEmpty()) {
        check.outcome = QuotaCheck::Outcome::NoGym;
        co_return check;
    }
    const auto reference = cloud::Store::instance().collection("tenants").doc(gym.toStdString());
    const cloud::DocumentSnapshot tenant = co_await reference.get();
    if (!tenant.exists) {
        check.outcome = QuotaCheck::Outcome::GymMissing;
        co_return check;
    }
    // A missing maximum counts as 100 and a missing counter as 0; used 100 against max 100 is
    // already exceeded, since a new plan needs the counter below the maximum.
    check.max = wholeNumberAt(tenant, quotaMaxKey(kind), 100);
    check.used = wholeNumberAt(tenant, quotaUsedKey(kind), 0);
    if (check.used >= check.max)
        check.outcome = QuotaCheck::Outcome::QuotaExceeded;
    co_return check;
}

namespace {

// The plan, the increment of the used counter, and the condition that the counter is below the maximum as
// the gym holds both when the batch is applied (on the server, for a save that waited offline).
cloud::WriteBatch quotaBatch(PlanKind kind, const cloud::DocumentReference& gym,
                             const cloud::DocumentReference& plan, const cloud::EncodableMap& data) {
    cloud::EncodableMap limit;
    // The 100 passed here is the same default maximum that the reads in this file fall back to.
    limit.emplace(cloud::EncodableValue(quotaUsedKey(kind)),
                  cloud::FieldValue::belowField(quotaMaxKey(kind), 100));
    cloud::EncodableMap increment;
    increment.emplace(cloud::EncodableValue(quotaUsedKey(kind)),
                      cloud::FieldValue::increment(std::int64_t{1}));
    cloud::WriteBatch batch = cloud::Store::instance().batch();
    // The condition, the plan and the increment travel in one batch, so the plan and the count are
    // written together or not at all.
    batch.verify(gym, std::move(limit));
    batch.set(plan, data);
    batch.update(gym, std::move(increment));
    return batch;
}

}  // namespace

QCoro::Task<> commitPlanWithQuota(PlanKind kind, QString gymId, cloud::DocumentReference plan,
                                  cloud::EncodableMap data) {
    // An empty gym id throws before the gate is touched; a missing gym document below throws
    // GymUnknown(true) instead.
    if (gymId.isEmpty())
        throw GymUnknown(false);
    GymGate& gate = GymGate::instance();
    // released wakes every waiter, so each one checks again and keeps waiting while another save
    // has taken the gym first.
    while (gate.busy.contains(gymId))
        co_await qCoro(&gate, &GymGate::released);
    // Nothing suspends between the last check and this hold, so two saves in this program cannot
    // both take the gate for one gym.
    GateHold hold(gymId);

    const auto gym = cloud::Store::instance().collection("tenants").doc(gymId.toStdString());
    const cloud::DocumentSnapshot tenant = co_await gym.get();
    if (!tenant.exists)
        throw GymUnknown(true);
    // The local check refuses early, before any write, when the counter as read is already at its
    // maximum.
    if (wholeNumberAt(tenant, quotaUsedKey(kind), 0) >= wholeNumberAt(tenant, quotaMaxKey(kind), 100))
        throw QuotaRefused(kind, wholeNumberAt(tenant, quotaMaxKey(kind), 100));
    if (!co_await commitWithinQuota(quotaBatch(kind, gym, plan, data))) {
        // The server refused on its condition; the gym is read again so that the error reports the
        // maximum as it stands now.
        const cloud::DocumentSnapshot now = co_await gym.get();
        throw QuotaRefused(kind, wholeNumberAt(now, quotaMaxKey(kind), 100));
    }
}

QCoro::Task<bool> commitWithinQuota(cloud::WriteBatch batch) {
    try {
        co_await batch.commit();
    } catch (const cloud::CloudError& error) {
        // The batch's check of the counter against its maximum failed as the server applied it.
        if (error.code() != "failed-precondition")
            throw;
        co_return false;
    }
    co_return true;
}

}  // namespace torvel

#include "plan_quota.moc"
