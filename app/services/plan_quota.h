#pragma once
// The gym's plan quotas as the plan editors use them: the test when an editor opens, and the one step
// that tests the quota again and writes a new plan together with the increment of the used counter.
//
// The step reads the counter (to refuse at once when the maximum is reached), then commits the plan and the
// increment in one batch that goes ahead only while the counter is below the maximum as the gym holds them
// when the batch is applied: a save that waited offline is checked against the quota as it stands when it
// reaches the server, not as it was read, so saves of other coaches meanwhile do not undo it. Two saves at
// max - 1, from this program or from two, end at max with the second refused. Steps of this program for
// the same gym also run one after another.

#include <qcoro/qcorotask.h>
#include <QString>
#include <stdexcept>

#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel {

enum class PlanKind { Workouts, Diets, Supplements };

// The `tenants` keys of a kind: "maxDiets" / "usedDiets" and so on.
std::string quotaMaxKey(PlanKind kind);
std::string quotaUsedKey(PlanKind kind);

// What the test found when an editor opens.
struct QuotaCheck {
    enum class Outcome {
        Open,           // the editor may be used
        NoGym,          // the coach's staff record names no gym
        GymMissing,     // the named gym document does not exist: every save would fail
        QuotaExceeded,  // used >= max
    };
    Outcome outcome = Outcome::Open;
    qint64 max = 100;
    qint64 used = 0;
};

// The quota refused the save; `max` is the gym's limit.
class QuotaRefused : public std::runtime_error {
  public:
    QuotaRefused(PlanKind kind, qint64 max)
        : std::runtime_error("quota exceeded"), m_kind(kind), m_max(max) {}
    PlanKind kind() const { return m_kind; }
    qint64 max() const { return m_max; }

  private:
    PlanKind m_kind;
    qint64 m_max;
};

// The save cannot be counted: the coach names no gym, or the gym document does not exist.
class GymUnknown : public std::runtime_error {
  public:
    explicit GymUnknown(bool named) : std::runtime_error("gym unknown"), m_named(named) {}
    // True when a gym id was named but its document is missing.
    bool named() const { return m_named; }

  private:
    bool m_named;
};

// The gym id of a coach: `tenantId` of his `users` document, empty when the document or the key is
// missing. Read errors are thrown.
QCoro::Task<QString> coachGymId(QString coachId);

// The test when an editor opens, for the coach `coachId`. Read errors are thrown.
QCoro::Task<QuotaCheck> checkPlanQuota(PlanKind kind, QString coachId);

// Tests the quota of `gymId` and commits one batch that sets `plan` to `data` and adds 1 to the used
// counter with the store's increment. Throws GymUnknown when the id is empty or the gym document is
// missing, QuotaRefused when used >= max, and the store's error when a read or the commit fails; nothing
// is written in any of these cases.
QCoro::Task<> commitPlanWithQuota(PlanKind kind, QString gymId, cloud::DocumentReference plan,
                                  cloud::EncodableMap data);

// Commits a plan's batch that carries the gym's counted step: false, with nothing written, when other saves
// reached the maximum since the counter was read. The store's other errors are thrown.
QCoro::Task<bool> commitWithinQuota(cloud::WriteBatch batch);

}  // namespace torvel
