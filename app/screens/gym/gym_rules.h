#pragma once
// The counting, period, paging and grouping rules of the gym owner's screens, kept apart from the widgets
// so that they can be checked without a window.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::gym {

// A stored flag that counts as true unless the document holds it as false (a missing key, null or a
// value of another kind all count as true). Only `false` freezes a coach or a player.
bool flagIsOn(const cloud::EncodableMap& map, const char* key);
inline bool isActiveDocument(const cloud::EncodableMap& map) {
    return flagIsOn(map, "isActive");
}

// Active and inactive figures of a people card or a plan card.
struct ActiveCounts {
    int active = 0;
    int inactive = 0;
    int total() const { return active + inactive; }
    bool operator==(const ActiveCounts&) const = default;
};

// People counted one by one: frozen only when `isActive` is stored as false.
ActiveCounts countPeople(const std::vector<cloud::DocumentSnapshot>& documents);
// People counted by the store: `total` documents, of which `frozen` hold `isActive` false.
ActiveCounts countsFromTotals(std::int64_t total, std::int64_t frozen);

// Ids cut into consecutive groups of at most `size` (a membership filter takes at most 10 values).
std::vector<QStringList> chunksOf(const QStringList& ids, int size = 10);
// Items cut into consecutive groups of at most `size`; used for the push groups of 20.
template <typename T>
std::vector<QList<T>> groupsOf(const QList<T>& items, int size) {
    std::vector<QList<T>> groups;
    for (qsizetype at = 0; at < items.size(); at += size)
        groups.push_back(items.mid(at, size));
    return groups;
}

// When a plan ends: its `startDate` (ISO text) plus `duration` days, `defaultDays` when the duration is
// missing or null. No value when the start is missing, null or unreadable, or the duration is no number.
std::optional<QDateTime> planEnd(const cloud::EncodableMap& plan, int defaultDays = 30);

// Plan figures of a branch: active while now is before the end, expired from the end on; plans whose
// end cannot be told are left out of both.
ActiveCounts countPlans(const std::vector<cloud::DocumentSnapshot>& plans, const QDateTime& now);

// What a quota card shows: the remaining count (0 … max) and the bar's fill (0 … 1).
struct QuotaView {
    qint64 used = 0;
    qint64 max = 0;
    qint64 remaining = 0;
    double fill = 0.0;
    bool exhausted() const { return remaining == 0; }
};
QuotaView quotaView(qint64 used, qint64 max);

// Columns of the dashboard's grids at a window width: the home grid 4 on tablets and wide windows, else 2;
// the branch grid 4 above 900, 3 on tablets, else 2.
int homeGridColumns(double width);
int branchGridColumns(double width);

// The two-way membership of a plan collection for targeting: the members whose latest plan of that kind
// has ended. Plans without start, duration or member are skipped, and so is a plan whose dates cannot be
// read (it counts neither as current nor as ended). Ids in the order they were first seen as ended.
QStringList expiredMemberIds(const std::vector<cloud::DocumentSnapshot>& plans, const QDateTime& now);

// A member's text with the placeholders filled in: [#] and [اسم اللاعب] the member, [*], [اسم المدرب] and
// [اسم الكابتن] the coach, [@] and [اسم الجيم] the gym.
QString personalise(const QString& message, const QString& memberName, const QString& coachName,
                    const QString& gymName);

// Whether a picked image may be attached (at most 1 MiB).
inline bool imageSizeAccepted(qint64 bytes) {
    return bytes <= 1048576;
}

}  // namespace torvel::gym
