#pragma once
// How a save that waited offline and that the network's server then refused for good is told to the user:
// which save it was (its kind and, where it has one, its name) and why it was refused, in the user's
// language. A refusal of the gym's plan quota is told with the quota's own message.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <string>

#include "app/services/plan_quota.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel {

// The gym whose plan quota refused a save, and the kind of plan.
struct RefusedQuota {
    std::string gymPath;
    PlanKind kind = PlanKind::Workouts;
};

// The quota check that refused `save`, when its refusal is that check's.
std::optional<RefusedQuota> refusedQuotaOf(const cloud::RefusedSave& save);

struct RefusedSaveText {
    QString what;  // "Training program", ...
    QString name;  // the document's title or name; empty when it has none
    QString why;   // one sentence
    // The whole notice: what, the name when there is one, and why.
    QString message() const;
};

// `quotaMax` is the gym's maximum for a quota refusal (as the gym holds it now); unused otherwise.
RefusedSaveText describeRefusedSave(const cloud::RefusedSave& save, qint64 quotaMax = 100);
// The same, reading the gym's maximum from the store for a quota refusal (100 when it cannot be read).
QCoro::Task<RefusedSaveText> describeRefusedSaveNow(cloud::RefusedSave save);

}  // namespace torvel
