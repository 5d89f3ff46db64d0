/*
 * Chooses which members of a gym a message reaches and sends it to their devices in groups.
 * buildTargets reads either the gym's active players or the members whose latest plan of one kind
 * has ended. coverAndFilter then keeps those whose coach's branch the sender covers and the branch
 * filter allows. sendInGroups posts one relay request per distinct text in each group and adds
 * every device's result to a shared PushTally. outcomeOf and failureReasons turn that tally into
 * an outcome and readable reasons.
 */
#include "app/screens/gym/member_messaging.h"

#include <QMap>
#include <QSet>

#include "app/screens/gym/gym_rules.h"
#include "app/services/push_envelope.h"
#include "platform/toolkit/localization.h"

namespace torvel::gym {

namespace {

// Gives an empty string for a missing key or a non-text value.
QString textOf(const cloud::EncodableMap& map, const char* key) {
    const auto found = map.find(cloud::EncodableValue(key));
    if (found == map.end())
        return {};
    const auto* text = found->second.getIf<std::string>();
    return text != nullptr ? QString::fromStdString(*text) : QString();
}

cloud::Query gymQuery(const char* collection, const QString& gymId) {
    return cloud::Store::instance()
        .collection(collection)
        .where("tenantId", cloud::Op::Equal, cloud::EncodableValue(gymId.toStdString()));
}

// Matches documents by id through __name__. buildTargets keeps each list within the membership
// filter's limit by cutting the ids with chunksOf first.
cloud::Query membersWithIds(const QStringList& ids) {
    cloud::EncodableList values;
    for (const QString& id : ids)
        values.emplace_back(id.toStdString());
    return cloud::Store::instance().collection("players").where("__name__", cloud::Op::In,
                                                                cloud::EncodableValue(std::move(values)));
}

// Taking the query by value places it in the coroutine frame, so it stays alive until the read
// finishes.
QCoro::Task<cloud::QuerySnapshot> read(cloud::Query query) {
    co_return co_await query.get();
}

QCoro::Task<QList<int>> sendOne(QStringList tokens, QByteArray envelope) {
    co_return co_await push::sendPush(tokens, envelope);
}

}  // namespace

bool coversEveryBranch(const QStringList& coverage) {
    return coverage.isEmpty() || coverage.contains(QStringLiteral("All"));
}

// Keeps the gym's own branch order and drops covered names that the gym does not list.
QStringList offeredBranches(const QStringList& gymBranches, const QStringList& coverage) {
    if (coversEveryBranch(coverage))
        return gymBranches;
    QStringList offered;
    for (const QString& branch : gymBranches) {
        if (coverage.contains(branch))
            offered << branch;
    }
    return offered;
}

// A member's branch is its coach's branch. A coach missing from coachBranch gives an empty branch.
// That passes coverage only when every branch is covered, and passes the filter only when the
// filter is "all".
std::vector<cloud::DocumentSnapshot> coverAndFilter(const std::vector<cloud::DocumentSnapshot>& members,
                                                    const Audience& audience, const QString& branchFilter) {
    const bool everyBranch = coversEveryBranch(audience.coverage);
    std::vector<cloud::DocumentSnapshot> kept;
    for (const auto& member : members) {
        const QString branch = audience.coachBranch.value(textOf(member.data, "coachId"));
        if (!everyBranch && !audience.coverage.contains(branch))
            continue;
        if (branchFilter == QStringLiteral("all") || branchFilter == branch)
            kept.push_back(member);
    }
    return kept;
}

// Any other key gives an empty name, which buildTargets reads as a request for the plain list of
// active players.
QString planCollectionOf(const QString& listKey) {
    if (listKey == QStringLiteral("supplement_expired"))
        return QStringLiteral("supplements");
    if (listKey == QStringLiteral("diet_expired"))
        return QStringLiteral("diets");
    if (listKey == QStringLiteral("course_expired"))
        return QStringLiteral("programs");
    return {};
}

// Parameters are taken by value, so they outlive the awaits. For a plan list, 23 ended ids cost
// three lookups of 10, 10 and 3, and an id with no player document adds nothing.
QCoro::Task<std::vector<cloud::DocumentSnapshot>> buildTargets(Audience audience, QString listKey,
                                                               QString branchFilter, QDateTime now) {
    std::vector<cloud::DocumentSnapshot> members;
    const QString collection = planCollectionOf(listKey);
    if (collection.isEmpty()) {
        // Active as everywhere else: only a stored false freezes a member, a missing flag does not.
        const cloud::Query query = gymQuery("players", audience.gymId);
        for (auto& member : (co_await read(query)).documents) {
            if (isActiveDocument(member.data))
                members.push_back(std::move(member));
        }
    } else {
        const std::string name = collection.toStdString();
        const cloud::Query planQuery = gymQuery(name.c_str(), audience.gymId);
        const cloud::QuerySnapshot plans = co_await read(planQuery);
        const QStringList ids = expiredMemberIds(plans.documents, now);
        for (const QStringList& chunk : chunksOf(ids)) {
            const cloud::Query lookup = membersWithIds(chunk);
            const cloud::QuerySnapshot found = co_await read(lookup);
            members.insert(members.end(), found.documents.begin(), found.documents.end());
        }
    }
    co_return coverAndFilter(members, audience, branchFilter);
}

// No failures counts as Complete even when nothing succeeded, so an empty send is Complete. 5 sent
// with 2 failed is Partial; 0 sent with 2 failed is Failed.
SendOutcome outcomeOf(const PushTally& tally) {
    if (tally.failure == 0)
        return SendOutcome::Complete;
    return tally.success == 0 ? SendOutcome::Failed : SendOutcome::Partial;
}

QStringList failureReasons(const PushTally& tally) {
    namespace toolkit = platform::toolkit;
    QStringList reasons;
    if (tally.noDevice > 0)
        reasons << toolkit::tr(QStringLiteral("send_fail_no_device"),
                               {{QStringLiteral("count"), tally.noDevice}});
    if (tally.unreachable > 0)
        reasons << toolkit::tr(QStringLiteral("send_fail_unreachable"),
                               {{QStringLiteral("count"), tally.unreachable}});
    for (auto it = tally.refused.cbegin(); it != tally.refused.cend(); ++it)
        reasons << toolkit::tr(QStringLiteral("send_fail_refused"),
                               {{QStringLiteral("count"), it.value()}, {QStringLiteral("status"), it.key()}});
    return reasons;
}

// The shared tally lets the caller keep the figures even when this coroutine ends in an exception.
QCoro::Task<> sendInGroups(QList<PushMember> members, QString gymName, QString imageUrl,
                           std::shared_ptr<PushTally> tally, std::function<void(int, int)> progress,
                           std::function<bool()> keepGoing) {
    const int total = static_cast<int>(members.size());
    const QString clickAction = push::clickActionSetting();
    int handled = 0;
    for (const QList<PushMember>& group : groupsOf(members, kPushGroupSize)) {
        // One relay operation per distinct text of the group, all in flight together.
        QMap<QString, QStringList> byText;
        for (const PushMember& member : group) {
            // A member with no token counts as a no-device failure and is never sent.
            if (member.token.isEmpty()) {
                ++tally->failure;
                ++tally->noDevice;
            } else {
                byText[member.text] << member.token;
            }
        }
        // All send tasks exist before any is awaited, so one group's requests overlap. sizes[i]
        // records how many tokens send i carried.
        std::vector<QCoro::Task<QList<int>>> sends;
        std::vector<int> sizes;
        for (auto it = byText.cbegin(); it != byText.cend(); ++it) {
            const QByteArray envelope = push::adminMessageEnvelope(gymName, it.key(), imageUrl, clickAction);
            sends.push_back(sendOne(it.value(), envelope));
            sizes.push_back(static_cast<int>(it.value().size()));
        }
        std::exception_ptr failed;
        // The first exception is kept while the rest of the group is still awaited and tallied.
        // Only then is it rethrown, so no send is left in flight.
        for (std::size_t i = 0; i < sends.size(); ++i) {
            try {
                const QList<int> statuses = co_await std::move(sends[i]);
                // Statuses match tokens by position, and a missing status reads as 0, which counts
                // as unreachable.
                for (int k = 0; k < sizes[i]; ++k) {
                    const int status = statuses.value(k);
                    if (status == 200) {
                        ++tally->success;
                        continue;
                    }
                    ++tally->failure;
                    if (status == 0)
                        ++tally->unreachable;
                    else
                        ++tally->refused[status];
                }
            } catch (...) {
                if (!failed)
                    failed = std::current_exception();
            }
        }
        if (failed)
            std::rethrow_exception(failed);
        // With 45 members in groups of 20, progress reports 20/45, 40/45 and 45/45. keepGoing is
        // asked only while members remain, and a false answer stops before the next group.
        handled += static_cast<int>(group.size());
        if (progress)
            progress(handled, total);
        if (handled < total && keepGoing && !keepGoing())
            break;
    }
}

}  // namespace torvel::gym
