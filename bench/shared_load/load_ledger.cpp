/*
 * Keeps a load run's saves under one mutex so that worker threads can record at the same time:
 * program saves by stamp, and card edits summed per card path. records and absorb carry a ledger
 * between processes as text lines. check then reads the documents as the superuser and counts
 * acknowledged, unknown, lost, doubled and partial saves by comparing the database with the
 * recorded saves.
 */
#include "bench/shared_load/load_ledger.h"

#include <algorithm>
#include <sstream>

namespace loadbench {

// A second save with the same stamp replaces the first rather than adding to it.
void Ledger::program(std::int64_t stamp, const std::string& tenant, bool acknowledged) {
    std::lock_guard lock(m_mutex);
    m_programs[stamp] = {tenant, acknowledged};
}

// Only acknowledged stamps can raise lastAcknowledged; an unacknowledged edit is only counted.
void Ledger::edit(const std::string& cardPath, std::int64_t stamp, bool acknowledged) {
    std::lock_guard lock(m_mutex);
    auto& edits = m_edits[cardPath];
    ++(acknowledged ? edits.acknowledged : edits.unknown);
    if (acknowledged)
        edits.lastAcknowledged = std::max(edits.lastAcknowledged, stamp);
}

// Fields are separated by single spaces, so a gym id or card path containing a space would not
// read back through absorb.
std::vector<std::string> Ledger::records() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    for (const auto& [stamp, saved] : m_programs)
        lines.push_back("program " + std::to_string(stamp) + " " + saved.first + " " +
                        (saved.second ? "1" : "0"));
    for (const auto& [path, edits] : m_edits)
        lines.push_back("edit " + path + " " + std::to_string(edits.acknowledged) + " " +
                        std::to_string(edits.unknown) + " " + std::to_string(edits.lastAcknowledged));
    return lines;
}

// Program lines replace by stamp, while edit lines add their counts and keep the larger stamp.
// Absorbing one ledger's records twice therefore doubles its edit counts but not its programs.
// Lines of any other kind are ignored.
void Ledger::absorb(const std::string& record) {
    std::istringstream words(record);
    std::string kind;
    words >> kind;
    std::lock_guard lock(m_mutex);
    if (kind == "program") {
        std::int64_t stamp = 0;
        std::string gym;
        int acknowledged = 0;
        words >> stamp >> gym >> acknowledged;
        m_programs[stamp] = {gym, acknowledged != 0};
    } else if (kind == "edit") {
        std::string path;
        Edits added;
        words >> path >> added.acknowledged >> added.unknown >> added.lastAcknowledged;
        auto& edits = m_edits[path];
        edits.acknowledged += added.acknowledged;
        edits.unknown += added.unknown;
        edits.lastAcknowledged = std::max(edits.lastAcknowledged, added.lastAcknowledged);
    }
}

// The lock is held through all three queries.
Ledger::Check Ledger::check(platform::cloud::PgConnection& superuser) const {
    std::lock_guard lock(m_mutex);
    Check check;
    // The programs saved in the run (the seeded ones carry no stamp), with their days.
    std::map<std::int64_t, int> landed;  // stamp -> programs holding it
    std::map<std::string, std::int64_t> landedPerGym;
    auto programs = superuser.exec(
        "SELECT (p.data->>'last_active')::bigint, p.data->>'tenantId', "
        "(SELECT count(*) FROM docs d WHERE d.parent = p.path || '/daily_workouts') "
        "FROM docs p WHERE p.parent = 'programs' AND p.data ? 'last_active'");
    for (int row = 0; row < programs.rows(); ++row) {
        const std::int64_t stamp = std::stoll(std::string(programs.text(row, 0)));
        ++landed[stamp];
        ++landedPerGym[std::string(programs.text(row, 1))];
        // A program with one day, or three, counts as partial.
        if (std::stoll(std::string(programs.text(row, 2))) != 2)
            ++check.partial;
    }
    std::map<std::string, std::int64_t> unknownPerGym;
    for (const auto& [stamp, saved] : m_programs) {
        const auto& [gym, acknowledged] = saved;
        const auto found = landed.find(stamp);
        ++(acknowledged ? check.acknowledged : check.unknown);
        if (!acknowledged)
            ++unknownPerGym[gym];
        if (acknowledged && found == landed.end())
            ++check.lost;
        // A stamp found on three programs adds two.
        if (found != landed.end() && found->second > 1)
            check.doubled += found->second - 1;
    }
    // Each program landed once increments its gym's count once.
    auto gyms = superuser.exec(
        "SELECT id, coalesce((data->>'usedWorkouts')::bigint, 0) FROM docs WHERE parent = 'tenants'");
    for (int row = 0; row < gyms.rows(); ++row) {
        const std::string gym(gyms.text(row, 0));
        const std::int64_t used = std::stoll(std::string(gyms.text(row, 1)));
        const std::int64_t programsLanded = landedPerGym.count(gym) ? landedPerGym.at(gym) : 0;
        // Gym counts start at zero in the seed. With 12 counted and 10 programs landed, two count
        // as doubled; with 9 counted, one counts as partial.
        check.doubled += std::max<std::int64_t>(0, used - programsLanded);
        check.partial += std::max<std::int64_t>(0, programsLanded - used);
    }
    // Each card shows its last acknowledged edit, or a later one.
    auto cards = superuser.exec(
        "SELECT path, (data->>'last_active')::bigint FROM docs WHERE parent = 'players' AND data ? "
        "'last_active'");
    std::map<std::string, std::int64_t> shown;
    for (int row = 0; row < cards.rows(); ++row)
        shown[std::string(cards.text(row, 0))] = std::stoll(std::string(cards.text(row, 1)));
    for (const auto& [path, edits] : m_edits) {
        check.acknowledged += edits.acknowledged;
        check.unknown += edits.unknown;
        // A card missing from the database reads as -1. It then loses an acknowledged edit, but
        // not when all its edits were unacknowledged, because lastAcknowledged is -1 too.
        const std::int64_t stamp = shown.count(path) ? shown.at(path) : -1;
        if (stamp < edits.lastAcknowledged)
            ++check.lost;
    }
    return check;
}

}  // namespace loadbench
