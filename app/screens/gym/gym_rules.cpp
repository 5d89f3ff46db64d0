/*
 * Reads gym and plan documents into the values the dashboard shows and acts on. Lookups treat a
 * missing key and a null value alike through valueOf. planEnd is the shared step that turns a
 * plan's start date and duration into an end time. countPlans and expiredMemberIds compare that
 * end time with a given moment. The remaining functions give counts, quota figures, grid column
 * counts by width, and message placeholder substitution.
 */
#include "app/screens/gym/gym_rules.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/models/iso_date.h"
#include "app/models/stored_number.h"

namespace torvel::gym {

namespace {

// Returns null for a missing key and for a stored null alike, so every caller handles both cases
// the same way.
const cloud::EncodableValue* valueOf(const cloud::EncodableMap& map, const char* key) {
    const auto found = map.find(cloud::EncodableValue(key));
    if (found == map.end() || found->second.isNull())
        return nullptr;
    return &found->second;
}

// A plan's duration in days: a whole number, a real without fraction, or text holding a whole number, each
// within the range a stored count may have.
std::optional<qint64> durationDays(const cloud::EncodableValue& value) {
    // Text is trimmed and must hold a whole number: " 30 " reads as 30, while "30.5" or "abc"
    // makes the duration unreadable.
    if (const auto* text = value.getIf<std::string>()) {
        bool ok = false;
        const qint64 days = QString::fromStdString(*text).trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return models::storedWholeNumber(cloud::EncodableValue(std::int64_t{days}));
    }
    return models::storedWholeNumber(value);
}

}  // namespace

// Any flag that is missing, null or not a boolean counts as on; only a stored false turns it off.
bool flagIsOn(const cloud::EncodableMap& map, const char* key) {
    const cloud::EncodableValue* value = valueOf(map, key);
    if (value == nullptr)
        return true;
    const auto* flag = value->getIf<bool>();
    return flag == nullptr || *flag;
}

// Each document falls into exactly one of the active and inactive counts.
ActiveCounts countPeople(const std::vector<cloud::DocumentSnapshot>& documents) {
    ActiveCounts counts;
    for (const auto& document : documents)
        (isActiveDocument(document.data) ? counts.active : counts.inactive) += 1;
    return counts;
}

ActiveCounts countsFromTotals(std::int64_t total, std::int64_t frozen) {
    // frozen is clamped to between 0 and total. For example, total 10 and frozen 3 give 7 and 3,
    // while frozen 15 becomes 10 and gives 0 and 10.
    frozen = std::clamp<std::int64_t>(frozen, 0, std::max<std::int64_t>(total, 0));
    return ActiveCounts{static_cast<int>(total - frozen), static_cast<int>(frozen)};
}

std::vector<QStringList> chunksOf(const QStringList& ids, int size) {
    // A size below 1 is treated as 1, so the grouping always makes progress.
    return groupsOf<QString>(ids, std::max(size, 1));
}

std::optional<QDateTime> planEnd(const cloud::EncodableMap& plan, int defaultDays) {
    const cloud::EncodableValue* start = valueOf(plan, "startDate");
    // The start date must be text that parses as an ISO date, or the plan has no end.
    if (start == nullptr || !start->is<std::string>())
        return std::nullopt;
    const auto startTime = models::parseIsoText(QString::fromStdString(start->as<std::string>()));
    if (!startTime)
        return std::nullopt;
    qint64 days = defaultDays;
    // A duration that is present but unreadable yields no end, rather than falling back to
    // defaultDays.
    if (const cloud::EncodableValue* duration = valueOf(plan, "duration")) {
        const auto read = durationDays(*duration);
        if (!read)
            return std::nullopt;
        days = *read;
    }
    // Each day is 86,400 seconds, so a 30-day duration ends 2,592,000 seconds after the start.
    return startTime->addSecs(days * 86400);
}

ActiveCounts countPlans(const std::vector<cloud::DocumentSnapshot>& plans, const QDateTime& now) {
    ActiveCounts counts;
    for (const auto& plan : plans) {
        const auto end = planEnd(plan.data);
        // Plans without a readable end are left out of both counts. A plan ending exactly at now
        // counts as inactive.
        if (!end)
            continue;
        (now < *end ? counts.active : counts.inactive) += 1;
    }
    return counts;
}

QuotaView quotaView(qint64 used, qint64 max) {
    QuotaView view{used, max, 0, 0.0};
    if (max > 0) {
        view.remaining = std::clamp<qint64>(max - used, 0, max);
        view.fill = std::min(1.0, std::max(0.0, static_cast<double>(used) / static_cast<double>(max)));
    }
    return view;
}

int homeGridColumns(double width) {
    return (width >= 600 && width < 1100) || width > 900 ? 4 : 2;
}

int branchGridColumns(double width) {
    if (width > 900)
        return 4;
    return width >= 600 && width < 1100 ? 3 : 2;
}

// Lists each member who has at least one ended plan and no current one. The list keeps the order
// of first ending and holds no duplicates; a member with one ended plan and one current plan is
// left out.
QStringList expiredMemberIds(const std::vector<cloud::DocumentSnapshot>& plans, const QDateTime& now) {
    QStringList ended;
    std::set<QString> endedSet;
    std::set<QString> current;
    for (const auto& plan : plans) {
        const cloud::EncodableValue* start = valueOf(plan.data, "startDate");
        const cloud::EncodableValue* duration = valueOf(plan.data, "duration");
        const cloud::EncodableValue* player = valueOf(plan.data, "playerId");
        // Unlike planEnd, a plan with no duration is skipped here, and so is one without a text
        // playerId.
        if (start == nullptr || duration == nullptr || player == nullptr || !player->is<std::string>())
            continue;
        const auto end = planEnd(plan.data);
        if (!end)
            continue;  // one unreadable plan is skipped, the others still count
        const QString id = QString::fromStdString(player->as<std::string>());
        if (*end > now) {
            current.insert(id);
        } else if (endedSet.insert(id).second) {
            ended << id;
        }
    }
    QStringList targets;
    for (const QString& id : ended) {
        if (!current.contains(id))
            targets << id;
    }
    return targets;
}

// Replaces every occurrence of the bracket codes and then the Arabic placeholders. Two of the
// Arabic placeholders both take the coach's name.
QString personalise(const QString& message, const QString& memberName, const QString& coachName,
                    const QString& gymName) {
    QString text = message;
    text.replace(QStringLiteral("[#]"), memberName);
    text.replace(QStringLiteral("[*]"), coachName);
    text.replace(QStringLiteral("[@]"), gymName);
    text.replace(QStringLiteral("[اسم اللاعب]"), memberName);
    text.replace(QStringLiteral("[اسم المدرب]"), coachName);
    text.replace(QStringLiteral("[اسم الكابتن]"), coachName);
    text.replace(QStringLiteral("[اسم الجيم]"), gymName);
    return text;
}

}  // namespace torvel::gym
