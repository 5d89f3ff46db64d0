#include "platform/cloud/server/db/pg_documents.h"

#include <QDebug>

#include <algorithm>
#include <map>
#include <set>

#include "platform/cloud/server/db/jsonb_codec.h"
#include "platform/cloud/server/db/pg_query.h"
#include "platform/cloud/store/document_path.h"
#include "platform/cloud/store/write_apply.h"

namespace platform::cloud {

namespace {

// A path and its parent fit one index entry (at most 2704 bytes) and an announcement (8000).
constexpr std::size_t kMaxPathBytes = 1024;

Timestamp fromMicroseconds(std::int64_t micros) {
    std::int64_t seconds = micros / 1'000'000;
    std::int64_t rest = micros % 1'000'000;
    if (rest < 0) {
        rest += 1'000'000;
        --seconds;
    }
    return Timestamp{seconds, static_cast<std::int32_t>(rest * 1000)};
}

std::int64_t toInteger(std::string_view text) {
    return std::stoll(std::string(text));
}

std::string idOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The answer for a path that holds no document.
DocumentSnapshot absentDocument(const std::string& path) {
    DocumentSnapshot absent;
    absent.path = path;
    absent.id = idOf(path);
    return absent;
}

// A row of kPgDocumentColumns.
StoreResult<DocumentSnapshot> readStoredDocument(const PgResult& result, int row) {
    DocumentSnapshot document;
    document.path = std::string(result.text(row, 0));
    document.id = idOf(document.path);
    auto data = decodeJsonbDocument(result.text(row, 1));
    if (!data)
        return storeError(data.error().code, "\"" + document.path + "\": " + data.error().message);
    document.exists = true;
    document.data = std::move(data).value();
    document.createTime = fromMicroseconds(toInteger(result.text(row, 2)));
    document.updateTime = fromMicroseconds(toInteger(result.text(row, 3)));
    return document;
}

}  // namespace

StoreStatus checkBatch(const std::vector<Write>& writes) {
    if (writes.size() > kMaxWritesPerBatch) {
        return storeError("invalid-argument", "A batch holds at most 500 writes; this one has " +
                                                  std::to_string(writes.size()) + ".");
    }
    for (const auto& write : writes) {
        auto path = parseDocumentPath(write.path);
        if (!path)
            return path.error();
        if (write.path.size() > kMaxPathBytes) {
            return storeError("invalid-argument", "A document path on the shared store is at most " +
                                                      std::to_string(kMaxPathBytes) + " bytes long.");
        }
    }
    return Done{};
}

StoreResult<DocumentSnapshot> PgDocuments::getDocument(const std::string& path) {
    auto result = m_connection.execPrepared(
        std::string("SELECT ") + kPgDocumentColumns + " FROM docs WHERE path = $1", {path});
    if (result.rows() > 0)
        return readStoredDocument(result, 0);
    if (m_connection.execPrepared("SELECT count(*) FROM doc_existing(ARRAY[$1])", {path}).text(0, 0) != "0")
        return storeError("permission-denied",
                          "Missing or insufficient permissions to read \"" + path + "\".");
    return absentDocument(path);
}

std::vector<DocumentSnapshot> PgDocuments::getReadableDocuments(const std::vector<std::string>& paths) {
    if (paths.empty())
        return {};
    auto result = m_connection.execPrepared(
        std::string("SELECT ") + kPgDocumentColumns + " FROM docs WHERE path = ANY ($1::text[])",
        {pgArrayLiteral(paths)});
    std::map<std::string, DocumentSnapshot> found;
    for (int row = 0; row < result.rows(); ++row) {
        auto document = readStoredDocument(result, row);
        if (document)
            found.emplace(document->path, std::move(document).value());
    }
    // Of those not read, the ones still stored are hidden from the caller; the rest are gone.
    std::vector<std::string> unread;
    for (const auto& path : paths) {
        if (!found.count(path))
            unread.push_back(path);
    }
    std::set<std::string> hidden;
    if (!unread.empty()) {
        auto stored =
            m_connection.execPrepared("SELECT p FROM doc_existing($1::text[]) p", {pgArrayLiteral(unread)});
        for (int row = 0; row < stored.rows(); ++row)
            hidden.emplace(stored.text(row, 0));
    }
    std::vector<DocumentSnapshot> documents;
    for (const auto& path : paths) {
        if (auto document = found.find(path); document != found.end()) {
            documents.push_back(std::move(document->second));
            found.erase(document);
        } else if (!hidden.count(path)) {
            documents.push_back(absentDocument(path));
        }
    }
    return documents;
}

StoreResult<std::vector<DocumentSnapshot>> PgDocuments::runQuery(const PreparedQuery& query) {
    PgQueryPlan plan = planPgQuery(query);
    std::vector<DocumentSnapshot> candidates;
    for (const auto& read : plan.reads) {
        auto result = m_connection.execPrepared(read.sql, read.params);
        for (int row = 0; row < result.rows(); ++row) {
            auto document = readStoredDocument(result, row);
            // One document this program cannot read costs the list that one document, not the whole list.
            if (!document) {
                qWarning().noquote() << "A stored document cannot be read and is left out:"
                                     << QString::fromStdString(document.error().message);
                continue;
            }
            candidates.push_back(std::move(document).value());
        }
    }
    return evaluateQuery(query, std::move(candidates));
}

StoreResult<std::int64_t> PgDocuments::count(const PreparedQuery& query) {
    PgQueryPlan plan = planPgQuery(query);
    if (!plan.count) {
        auto documents = runQuery(query);
        if (!documents)
            return documents.error();
        return static_cast<std::int64_t>(documents->size());
    }
    auto result = m_connection.execPrepared(plan.count->sql, plan.count->params);
    std::int64_t total = toInteger(result.text(0, 0));
    return query.limit ? std::min(total, *query.limit) : total;
}

StoreResult<std::vector<std::string>> PgDocuments::explainQuery(const PreparedQuery& query) {
    PgQueryPlan plan = planPgQuery(query);
    std::vector<PgStatement> statements = plan.reads;
    if (plan.count)
        statements.push_back(*plan.count);
    std::vector<std::string> lines;
    for (const auto& statement : statements) {
        auto result = m_connection.exec("EXPLAIN " + statement.sql, statement.params);
        for (int row = 0; row < result.rows(); ++row)
            lines.emplace_back(result.text(row, 0));
    }
    return lines;
}

StoreResult<std::optional<CommitResult>> PgDocuments::commitOnce(const std::vector<Write>& writes,
                                                                 const std::string& batchId) {
    auto checked = checkBatch(writes);
    if (!checked)
        return checked.error();
    std::vector<std::string> paths;
    for (const auto& write : writes)
        paths.push_back(write.path);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    PgConnection& db = m_connection;
    CommitResult outcome;
    // One call opens the commit: the batch recorded (so that a second sending of it waits for the first to
    // end), what each written document holds now, locked until the commit ends (nullopt for a missing one),
    // and the commit's time. Its changes are numbered as it commits. The last row has no path and tells how
    // the opening went.
    std::map<std::string, std::optional<EncodableMap>> state;
    std::set<std::string> stored;
    std::map<std::string, StoreError> unreadable;
    for (const auto& path : paths)
        state.emplace(path, std::nullopt);
    auto rows = db.execPrepared(
        "SELECT path, data, create_micros, update_micros, commit_micros, fresh, hidden "
        "FROM doc_open_commit($1, $2::text[])",
        {batchId.empty() ? PgParam() : PgParam(batchId), pgArrayLiteral(paths)});
    int last = rows.rows() - 1;
    if (last < 0 || rows.value(last, 0))
        throw PgError("internal", "A commit opened without telling how.");
    outcome.commitTime = fromMicroseconds(toInteger(rows.text(last, 4)));
    if (rows.text(last, 5) != "t")
        return std::optional<CommitResult>();
    for (int row = 0; row < last; ++row) {
        std::string path(rows.text(row, 0));
        stored.insert(path);
        auto document = readStoredDocument(rows, row);
        // A document that no longer reads can still be deleted, so that it stops failing the reads of its
        // collection.
        if (document)
            state[path] = std::move(document->data);
        else
            unreadable.emplace(path, document.error());
    }
    // A stored document the caller may not lock is one he may not write.
    if (rows.value(last, 6)) {
        return storeError("permission-denied", "Missing or insufficient permissions to write \"" +
                                                   std::string(rows.text(last, 6)) + "\".");
    }
    std::set<std::string> changed;
    for (const auto& write : writes) {
        auto damaged = unreadable.find(write.path);
        if (damaged != unreadable.end()) {
            if (write.kind != Write::Kind::Delete)
                return damaged->second;
            unreadable.erase(damaged);
        }
        auto& current = state[write.path];
        auto next = applyWrite(current, write, outcome.commitTime);
        if (!next)
            return next.error();
        if (write.kind == Write::Kind::Verify)
            continue;
        if (!current && !*next && !stored.count(write.path))
            continue;  // deleting what is not there changes nothing
        current = std::move(next).value();
        changed.insert(write.path);
        outcome.changedPaths.push_back(write.path);
    }

    std::string upserts = "[";
    std::vector<std::string> deletes;
    for (const auto& path : changed) {
        const auto& document = state[path];
        if (!document) {
            if (stored.count(path))
                deletes.push_back(path);
            continue;
        }
        auto data = encodeJsonbDocument(*document);
        if (!data)
            return data.error();
        // What is stored must read back: every reader of the collection depends on it.
        if (!decodeJsonbDocument(*data))
            return storeError("invalid-argument", "\"" + path + "\" would not read back as it was written.");
        if (m_options.maxDocumentBytes && data->size() > m_options.maxDocumentBytes) {
            return storeError("invalid-argument", "\"" + path + "\" would take " +
                                                      std::to_string(data->size()) +
                                                      " bytes; a document takes at most " +
                                                      std::to_string(m_options.maxDocumentBytes) + ".");
        }
        if (upserts.size() > 1)
            upserts.push_back(',');
        upserts += "{\"path\":";
        appendJsonString(upserts, path);
        upserts += ",\"data\":" + *data;
        // One missing when the commit opened must not replace what another commit has created since.
        upserts += stored.count(path) ? ",\"stored\":true}" : ",\"stored\":false}";
    }
    upserts += "]";
    // Row security skips, without an error, a row the caller may lock but not delete. The document's names
    // and its times (the commit's) are the database's to set.
    if (deletes.empty() && upserts.size() <= 2)
        return std::optional(std::move(outcome));
    auto removed =
        db.execPrepared("SELECT doc_write($1::text[], $2::jsonb)",
                        {pgArrayLiteral(deletes), upserts.size() > 2 ? PgParam(upserts) : PgParam()});
    if (removed.text(0, 0) != std::to_string(deletes.size()))
        return storeError("permission-denied", "Missing or insufficient permissions to delete a document.");
    return std::optional(std::move(outcome));
}

std::int64_t PgDocuments::latestChange() {
    return toInteger(m_connection.execPrepared("SELECT public.doc_latest_change()").text(0, 0));
}

ChangeBatch PgDocuments::changesSince(std::int64_t sequence) {
    // The reading rule lets the members of a gym see changes of their gym, of no gym (the network's own) and
    // of their own account only: asked for those by name, the database reads them by gym and number rather
    // than walking every change of the network since (and dropping nearly all of them under the rule).
    static const std::string kEveryChange = "SELECT rev, path FROM doc_changes WHERE rev > $1";
    static const std::string kMembersChanges =
        kEveryChange + " AND scope_gym = (SELECT public.rls_gym()) UNION " + kEveryChange +
        " AND scope_gym IS NULL UNION " + kEveryChange + " AND path = 'users/' || (SELECT public.rls_uid())";
    auto result = m_connection.execPrepared(
        (m_options.readerIsGymMember ? kMembersChanges : kEveryChange) +
            " UNION ALL SELECT rev, path FROM doc_deletes WHERE rev > $1 ORDER BY 1",
        {std::to_string(sequence)});
    ChangeBatch batch;
    batch.lastSequence = sequence;
    // Deletions older than the kept history are gone: a reader from before them reads everything again.
    batch.complete =
        toInteger(m_connection.execPrepared("SELECT rev FROM doc_history_horizon").text(0, 0)) <= sequence;
    for (int row = 0; row < result.rows(); ++row) {
        batch.lastSequence = std::max(batch.lastSequence, toInteger(result.text(row, 0)));
        batch.paths.emplace_back(result.text(row, 1));
    }
    return batch;
}

}  // namespace platform::cloud
