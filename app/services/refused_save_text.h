#pragma once
// How a save that waited offline and that the network's server then refused for good is told to the user:
// which save it was (its kind and, where it has one, its name) and why it was refused, in the user's
// language. A refusal of the gym's plan quota is told with the quota's own message and the maximum the
// server refused it at.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/services/plan_quota.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel {

// The kind of plan whose quota refused a save, and the gym's maximum the server held when it refused (none
// when its refusal does not say).
struct RefusedQuota {
    PlanKind kind = PlanKind::Workouts;
    std::optional<qint64> limit;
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

// Told from the refusal alone, as it was when refused: a quota refusal names the maximum that refused it,
// or none when the refusal does not carry it.
RefusedSaveText describeRefusedSave(const cloud::RefusedSave& save);

// The saves refused for good and kept to read, oldest first; none when they cannot be read (said in the log).
QCoro::Task<std::vector<cloud::RefusedSave>> readRefusedSaves();

}  // namespace torvel
