#pragma once
// What the member messaging page computes, kept apart from its widgets: the branches it may offer, the
// target lists (all active members, or the members whose course, diet or supplement plan has run out),
// and a push run that sends each member's personalised message through the backend's relay, twenty members
// at a time.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::gym {

// The members of a push run are sent in groups of this size, one group after the other.
inline constexpr int kPushGroupSize = 20;

// What the gym's document and coaches say about the audience.
struct Audience {
    QString gymId;
    QStringList coverage;                 // allowedCrmBranches; empty or holding "All" covers every branch
    QHash<QString, QString> coachBranch;  // coach id → branch
};

// Whether the coverage holds every branch.
bool coversEveryBranch(const QStringList& coverage);
// The branches the branch filter offers: the gym's, or those of them the coverage holds, in the gym's order.
QStringList offeredBranches(const QStringList& gymBranches, const QStringList& coverage);

// The documents that the coverage and the branch filter ("all" or a branch) keep, in order. A member's
// branch is his coach's.
std::vector<cloud::DocumentSnapshot> coverAndFilter(const std::vector<cloud::DocumentSnapshot>& members,
                                                    const Audience& audience, const QString& branchFilter);

// The plan collection behind a list key: programs, diets or supplements; empty for "active_all".
QString planCollectionOf(const QString& listKey);

// Builds the target list of `listKey` under `branchFilter`. Members by id are read in lookups of at most
// ten ids. Throws the store's error.
QCoro::Task<std::vector<cloud::DocumentSnapshot>> buildTargets(Audience audience, QString listKey,
                                                               QString branchFilter, QDateTime now);

// One member of a push run: his device token (empty when he has none) and his personalised text.
struct PushMember {
    QString token;
    QString text;
};

struct PushTally {
    int success = 0;  // messages answered with status 200
    int failure = 0;  // any other status, a send that could not be made, or a member without a device
    // Why the failures failed: members without a device, sends the service never answered (status 0), and
    // the statuses the service refused with, each with its count.
    int noDevice = 0;
    int unreachable = 0;
    QMap<int, int> refused;
    int handled() const { return success + failure; }
};

// How a run went: everything delivered, some of it, or nothing.
enum class SendOutcome { Complete, Partial, Failed };
SendOutcome outcomeOf(const PushTally& tally);
// One translated line per cause of failure, in the order above; empty when nothing failed.
QStringList failureReasons(const PushTally& tally);

// Sends every member's message in groups of twenty: a group's messages are in flight together (members
// sharing a text share one relay operation) and the next group starts when all have ended. After each
// group `progress(handled, total)` is called, then `keepGoing()` decides whether the next group is sent.
// Throws when the relay cannot send at all (no credential, no access token); `tally` then holds what the
// groups before had delivered.
QCoro::Task<> sendInGroups(QList<PushMember> members, QString gymName, QString imageUrl,
                           std::shared_ptr<PushTally> tally, std::function<void(int, int)> progress,
                           std::function<bool()> keepGoing);

}  // namespace torvel::gym
