/*
 * Compares the document store before and after batch commits and lists every expectation a commit
 * broke. beforeCommit snapshots the highest change number across doc_changes and doc_deletes, the
 * count of applied batches, and which of the given paths exist, and it must run before the commit.
 * afterCommit or afterBatches then take that snapshot with the commit answers, read fresh marks
 * and return messages. storeInvariants stands alone and counts the rows that break store-wide
 * rules, and every check bumps the file's shared counters, which checksReached exposes.
 */
#include "fuzz/batch_checks.h"

#include <algorithm>
#include <map>

namespace torvelfuzz {

using platform::cloud::pgArrayLiteral;
using platform::cloud::PgConnection;

namespace {

// These are running totals of the outcomes the checks met; nothing here resets them, so they add
// up over all calls.
ChecksReached reached;

// Parses cell (0, column) with std::stoll, which throws on text that is not a number.
long long number(const platform::cloud::PgResult& result, int column = 0) {
    return std::stoll(std::string(result.text(0, column)));
}

// Whether `path`, changed by an applied batch at `micros`, holds that change: written at that time, or
// deleted with one record of it.
void checkChanged(PgConnection& db, const BeforeCommit& before, const std::string& path, long long micros,
                  std::vector<std::string>& broken) {
    // The LEFT JOIN still returns a document that has no change row, giving it rev 0, which the
    // next check treats as not written whenever lastChange is 0 or more.
    auto row = db.exec(
        "SELECT coalesce(c.rev, 0), (extract(epoch FROM d.update_time) * 1000000)::bigint FROM docs d "
        "LEFT JOIN doc_changes c ON c.path = d.path WHERE d.path = $1",
        {path});
    if (row.rows() == 1) {
        // The rev must pass the snapshot: with lastChange 40, rev 41 passes, while rev 40 means
        // the batch left the document as it was.
        if (number(row, 0) <= before.lastChange)
            broken.push_back("\"" + path + "\" of an applied batch was not written");
        else if (number(row, 1) != micros)
            broken.push_back("\"" + path + "\" of an applied batch has another time than its commit");
        ++reached.written;
        return;
    }
    // If the path is absent both before and after, it was created and removed inside the batch, so
    // there is nothing to check.
    if (!before.existing.count(path))
        return;  // made and deleted again
    auto deleted = db.exec("SELECT count(*) FROM doc_deletes WHERE path = $1 AND rev > $2",
                           {path, std::to_string(before.lastChange)});
    // There must be exactly one deletion numbered after the snapshot, so zero records and two
    // records are both reported.
    if (number(deleted) != 1)
        broken.push_back("\"" + path + "\" deleted by an applied batch has no one record of it");
    ++reached.deleted;
}

}  // namespace

BeforeCommit beforeCommit(PgConnection& db, const std::vector<std::string>& paths) {
    BeforeCommit before;
    // A document's last change is numbered in doc_changes (since migration 033), a deletion's in doc_deletes.
    auto marks = db.exec(
        "SELECT greatest((SELECT coalesce(max(rev), 0) FROM doc_changes), (SELECT coalesce(max(rev), 0) FROM "
        "doc_deletes)), (SELECT count(*) FROM doc_applied_batches)");
    // Coalesce makes empty tables count as 0, and deletions are included, so a commit that only
    // deletes still moves lastChange.
    before.lastChange = number(marks, 0);
    before.appliedBatches = number(marks, 1);
    // The after-commit functions call this with no paths to read only the two marks; the paths are
    // passed as one text-array parameter.
    if (!paths.empty()) {
        auto rows = db.exec("SELECT path FROM docs WHERE path = ANY($1::text[])", {pgArrayLiteral(paths)});
        for (int row = 0; row < rows.rows(); ++row)
            before.existing.emplace(rows.text(row, 0));
    }
    return before;
}

std::vector<std::string> afterCommit(PgConnection& db, const BeforeCommit& before,
                                     const std::optional<CommitAnswer>& answer) {
    std::vector<std::string> broken;
    const BeforeCommit now = beforeCommit(db, {});
    // No answer means the batch was refused, and an answer with applied false means it was sent
    // again; in either case nothing may have moved.
    if (!answer || !answer->applied) {
        if (now.lastChange != before.lastChange)
            broken.push_back("a batch that was not applied changed documents (change " +
                             std::to_string(before.lastChange) + " -> " + std::to_string(now.lastChange) +
                             ")");
        if (now.appliedBatches != before.appliedBatches)
            broken.push_back("a batch that was not applied was recorded as applied");
        ++(answer ? reached.repeated : reached.refused);
        return broken;
    }
    ++reached.applied;
    if (now.appliedBatches != before.appliedBatches + 1)
        broken.push_back("an applied batch was not recorded once");
    for (const auto& path : answer->changedPaths)
        checkChanged(db, before, path, answer->commitMicros, broken);
    return broken;
}

// Checks one call that committed several batches; answers pair with batchPaths by index, and no
// answers at all means the whole call was refused, so each batch counts as refused.
std::vector<std::string> afterBatches(
    PgConnection& db, const BeforeCommit& before, const std::vector<std::vector<std::string>>& batchPaths,
    const std::optional<std::vector<std::optional<CommitAnswer>>>& answers) {
    std::vector<std::string> broken;
    const BeforeCommit now = beforeCommit(db, {});
    long long appliedNow = 0;
    long long previousMicros = 0;
    std::map<std::string, long long>
        lastWritten;                // each path an applied batch changed, at its last one's time
    std::set<std::string> applied;  // the paths of the batches applied now
    for (std::size_t i = 0; answers && i < answers->size(); ++i) {
        const std::optional<CommitAnswer>& answer = (*answers)[i];
        if (!answer) {
            ++reached.refused;
            continue;
        }
        if (!answer->applied) {
            ++reached.repeated;
            continue;
        }
        ++appliedNow;
        ++reached.applied;
        ++reached.appliedInACall;
        // Applied batches must take strictly rising times in call order; previousMicros starts at
        // 0, so the first needs a positive time, and times of 100 then 100 report the second.
        if (answer->commitMicros <= previousMicros)
            broken.push_back("batch " + std::to_string(i) +
                             " of a call has no time of its own after the one "
                             "before it");
        previousMicros = answer->commitMicros;
        // A later batch overwrites an earlier one's time, so a path written at 100 by batch 0 and
        // at 300 by batch 2 is checked against 300.
        for (const auto& path : answer->changedPaths)
            lastWritten[path] = answer->commitMicros;
        // The set collects the paths the caller sent in applied batches, not the answer's
        // changedPaths; the index guard skips answers beyond batchPaths.
        if (i < batchPaths.size())
            applied.insert(batchPaths[i].begin(), batchPaths[i].end());
    }
    if (!answers)
        reached.refused += static_cast<long long>(batchPaths.size());
    // Applied-batch records must rise by exactly the applied count, so 3 applied from 10 records
    // requires 13.
    if (now.appliedBatches != before.appliedBatches + appliedNow)
        broken.push_back("the batches applied by a call were not recorded once each (" +
                         std::to_string(now.appliedBatches - before.appliedBatches) + " recorded, " +
                         std::to_string(appliedNow) + " applied)");
    if (appliedNow == 0 && now.lastChange != before.lastChange)
        broken.push_back("a call that applied no batch changed documents");
    // Applied in order: what a document holds is what the last batch that changed it wrote, at its time.
    for (const auto& [path, micros] : lastWritten)
        checkChanged(db, before, path, micros, broken);
    // Nothing of a batch refused, sent again, or not reached lands on a document no applied batch names.
    std::vector<std::string> untouched;
    for (const auto& paths : batchPaths) {
        for (const auto& path : paths) {
            if (!applied.count(path))
                untouched.push_back(path);
        }
    }
    if (!untouched.empty()) {
        auto rows = db.exec(
            "SELECT d.path, coalesce(c.rev, 0) FROM docs d LEFT JOIN doc_changes c ON c.path = "
            "d.path WHERE d.path = ANY($1::text[])",
            {pgArrayLiteral(untouched)});
        std::set<std::string> there;
        for (int row = 0; row < rows.rows(); ++row) {
            const std::string path(rows.text(row, 0));
            there.insert(path);
            // An untouched path found now is reported if it was absent before or if its change
            // number passed the snapshot.
            if (!before.existing.count(path) ||
                std::stoll(std::string(rows.text(row, 1))) > before.lastChange)
                broken.push_back("\"" + path + "\" was written by a batch that was not applied");
        }
        // An untouched path that existed before but no longer appears was deleted; untouched is
        // searched linearly for each such path.
        for (const auto& path : before.existing) {
            if (std::find(untouched.begin(), untouched.end(), path) != untouched.end() && !there.count(path))
                broken.push_back("\"" + path + "\" was deleted by a batch that was not applied");
        }
    }
    return broken;
}

std::vector<std::string> storeInvariants(PgConnection& db) {
    // Each query counts the rows that break one invariant. Nothing to destroy: the checks run last at exit,
    // after what was made once they first ran has been destroyed.
    static constexpr std::pair<const char*, const char*> kChecks[] = {
        {"a document's path is not its collection's path and its id",
         "SELECT count(*) FROM docs WHERE path <> parent || '/' || id OR id = '' OR "
         "collection_id <> regexp_replace(parent, '^.*/', '')"},
        {"a document's body is no object", "SELECT count(*) FROM docs WHERE jsonb_typeof(data) <> 'object'"},
        {"a document was updated before it was made",
         "SELECT count(*) FROM docs WHERE update_time < create_time"},
        {"a document takes more than 1 MiB",
         "SELECT count(*) FROM docs WHERE pg_column_size(data) > 1048576"},
        // A stored document's last change is numbered in doc_changes (since migration 033), a deletion in
        // doc_deletes.
        {"a document has no number of its last change",
         "SELECT count(*) FROM docs d WHERE NOT EXISTS (SELECT 1 FROM doc_changes c WHERE c.path = d.path)"},
        {"a change is numbered of a document that is not there",
         "SELECT count(*) FROM doc_changes c WHERE NOT EXISTS (SELECT 1 FROM docs d WHERE d.path = c.path)"},
        {"a document's change has other names or another scope than the document",
         "SELECT count(*) FROM docs d JOIN doc_changes c ON c.path = d.path "
         "WHERE (c.parent, c.id, c.scope_gym, c.scope_coach, c.scope_player) "
         "IS DISTINCT FROM (d.parent, d.id, d.scope_gym, d.scope_coach, d.scope_player)"},
        {"two changes share a number",
         "SELECT count(*) FROM (SELECT rev FROM doc_changes UNION ALL SELECT rev FROM doc_deletes) r "
         "GROUP BY rev HAVING count(*) > 1"},
        {"a deleted document is still there",
         "SELECT count(*) FROM doc_changes c JOIN doc_deletes x ON x.path = c.path AND x.rev > c.rev"},
        {"a change is newer than the change counter",
         "SELECT count(*) FROM (SELECT rev FROM doc_changes UNION ALL SELECT rev FROM doc_deletes) r "
         "WHERE r.rev > (SELECT last_value FROM doc_rev_seq)"},
        {"a commit is later than the store's clock",
         "SELECT count(*) FROM docs WHERE update_time > (SELECT last_commit FROM doc_clock)"},
        {"an applied batch has an id outside 1 to 128 bytes",
         "SELECT count(*) FROM doc_applied_batches WHERE octet_length(batch_id) NOT BETWEEN 1 AND 128"},
    };
    std::vector<std::string> broken;
    for (const auto& [what, sql] : kChecks) {
        auto rows = db.exec(sql);
        long long count = 0;
        // Summing over rows matters for the grouped query, which yields one row per shared number:
        // rev 7 twice and rev 9 three times give 5, and a query with no rows gives 0.
        for (int row = 0; row < rows.rows(); ++row)
            count += std::stoll(std::string(rows.text(row, 0)));
        // Only failing checks are listed, each with its count appended, as in "two changes share a
        // number (5)".
        if (count > 0)
            broken.push_back(std::string(what) + " (" + std::to_string(count) + ")");
    }
    return broken;
}

// Returns the live counters by reference, so a caller holding the reference sees later updates.
const ChecksReached& checksReached() {
    return reached;
}

}  // namespace torvelfuzz
