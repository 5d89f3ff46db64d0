#include "platform/cloud/server/db/pg_documents.h"

#include <QDebug>

#include <algorithm>
#include <map>
#include <set>

#include "platform/cloud/rpc/jsonb_codec.h"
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
    // The document as the caller may read it, or else a row without a path when it is stored all the same:
    // both in one statement, so that one made or removed between two looks is never taken for one hidden.
    auto result = m_connection.execPrepared(
        std::string("SELECT ") + kPgDocumentColumns +
            " FROM docs WHERE path = $1 UNION ALL SELECT NULL, NULL, NULL, NULL FROM doc_existing(ARRAY[$1]) "
            "WHERE NOT EXISTS (SELECT 1 FROM docs WHERE path = $1)",
        {path});
    if (result.rows() > 0 && result.value(0, 0))
        return readStoredDocument(result, 0);
    if (result.rows() > 0)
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

namespace {

// Sorted, once each.
std::vector<std::string> uniquePaths(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace

PgDocuments::OpenCommit PgDocuments::openCommit(const std::string& batchId,
                                                const std::vector<std::string>& paths) {
    // One call opens the commit: the batch recorded (so that a second sending of it waits for the first to
    // end), what each written document holds now, locked until the commit ends (nullopt for a missing one),
    // and the commit's time. Its changes are numbered as it commits. The last row has no path and tells how
    // the opening went.
    OpenCommit opened;
    for (const auto& path : paths)
        opened.state.emplace(path, std::nullopt);
    auto rows = m_connection.execPrepared(
        "SELECT path, data, create_micros, update_micros, commit_micros, fresh, hidden "
        "FROM doc_open_commit($1, $2::text[])",
        {batchId.empty() ? PgParam() : PgParam(batchId), pgArrayLiteral(paths)});
    int last = rows.rows() - 1;
    if (last < 0 || rows.value(last, 0))
        throw PgError("internal", "A commit opened without telling how.");
    opened.commitTime = fromMicroseconds(toInteger(rows.text(last, 4)));
    opened.fresh = rows.text(last, 5) == "t";
    if (!opened.fresh)
        return opened;
    for (int row = 0; row < last; ++row) {
        std::string path(rows.text(row, 0));
        opened.stored.insert(path);
        auto document = readStoredDocument(rows, row);
        // A document that no longer reads can still be deleted, so that it stops failing the reads of its
        // collection.
        if (document)
            opened.state[path] = std::move(document->data);
        else
            opened.unreadable.emplace(path, document.error());
    }
    if (rows.value(last, 6))
        opened.hidden = std::string(rows.text(last, 6));
    return opened;
}

StoreStatus PgDocuments::applyBatch(const std::vector<Write>& writes, OpenCommit& opened,
                                    CommitResult& outcome, std::set<std::string>& changed) {
    for (const auto& write : writes) {
        auto damaged = opened.unreadable.find(write.path);
        if (damaged != opened.unreadable.end()) {
            if (write.kind != Write::Kind::Delete)
                return damaged->second;
            opened.unreadable.erase(damaged);
        }
        auto& current = opened.state[write.path];
        auto next = applyWrite(current, write, opened.commitTime);
        if (!next)
            return next.error();
        if (write.kind == Write::Kind::Verify)
            continue;
        if (!current && !*next && !opened.stored.count(write.path))
            continue;  // deleting what is not there changes nothing
        current = std::move(next).value();
        changed.insert(write.path);
        outcome.changedPaths.push_back(write.path);
    }
    return Done{};
}

StoreResult<std::string> PgDocuments::storedForm(const std::string& path,
                                                 const EncodableMap& document) const {
    auto data = encodeJsonbDocument(document);
    if (!data)
        return data.error();
    // What is stored must read back: every reader of the collection depends on it.
    if (!decodeJsonbDocument(*data))
        return storeError("invalid-argument", "\"" + path + "\" would not read back as it was written.");
    // Measured as the text it is sent as and as the binary form the database keeps it in.
    const std::size_t bytes = std::max(data->size(), jsonbStoredBytes(*data).value_or(0));
    if (m_options.maxDocumentBytes && bytes > m_options.maxDocumentBytes) {
        return storeError("invalid-argument", "\"" + path + "\" would take " + std::to_string(bytes) +
                                                  " bytes; a document takes at most " +
                                                  std::to_string(m_options.maxDocumentBytes) + ".");
    }
    return data;
}

bool PgDocuments::writeDocuments(const std::vector<std::string>& deletes, const std::vector<Stored>& stores) {
    if (deletes.empty() && stores.empty())
        return true;
    bool timed = false;
    std::string upserts = "[";
    for (const auto& document : stores) {
        if (upserts.size() > 1)
            upserts.push_back(',');
        upserts += "{\"path\":";
        appendJsonString(upserts, document.path);
        upserts += ",\"data\":" + document.data;
        // One missing when the commit opened must not replace what another commit has created since.
        upserts += document.stored ? ",\"stored\":true" : ",\"stored\":false";
        if (document.at) {
            upserts += ",\"at\":" + std::to_string(*document.at);
            timed = true;
        }
        upserts += "}";
    }
    upserts += "]";
    // Row security skips, without an error, a row the caller may lock but not delete. The document's names
    // and its times (its batch's, which the database took) are the database's to set.
    auto removed = m_connection.execPrepared(
        timed ? "SELECT doc_write_batches($1::text[], $2::jsonb)" : "SELECT doc_write($1::text[], $2::jsonb)",
        {pgArrayLiteral(deletes), stores.empty() ? PgParam() : PgParam(upserts)});
    return removed.text(0, 0) == std::to_string(deletes.size());
}

StoreResult<std::optional<CommitResult>> PgDocuments::commitOnce(const std::vector<Write>& writes,
                                                                 const std::string& batchId) {
    auto checked = checkBatch(writes);
    if (!checked)
        return checked.error();
    std::vector<std::string> paths;
    for (const auto& write : writes)
        paths.push_back(write.path);
    OpenCommit opened = openCommit(batchId, uniquePaths(std::move(paths)));
    CommitResult outcome;
    outcome.commitTime = opened.commitTime;
    if (!opened.fresh)
        return std::optional<CommitResult>();
    // A stored document the caller may not lock is one he may not write.
    if (opened.hidden) {
        return storeError("permission-denied",
                          "Missing or insufficient permissions to write \"" + *opened.hidden + "\".");
    }
    std::set<std::string> changed;
    if (auto applied = applyBatch(writes, opened, outcome, changed); !applied)
        return applied.error();
    std::vector<std::string> deletes;
    std::vector<Stored> stores;
    for (const auto& path : changed) {
        const auto& document = opened.state[path];
        if (!document) {
            if (opened.stored.count(path))
                deletes.push_back(path);
            continue;
        }
        auto data = storedForm(path, *document);
        if (!data)
            return data.error();
        stores.push_back({path, std::move(data).value(), opened.stored.count(path) > 0, std::nullopt});
    }
    if (!writeDocuments(deletes, stores))
        return storeError("permission-denied", "Missing or insufficient permissions to delete a document.");
    return std::optional(std::move(outcome));
}

PgDocuments::Together PgDocuments::commitTogether(const std::vector<const std::vector<Write>*>& batches,
                                                  const std::vector<std::string>& batchIds) {
    Together apart;
    if (batches.size() != batchIds.size() || batches.size() < 2)
        return apart;
    // A document one batch deletes and another writes goes through the rules for each in turn: the second
    // batch writing it goes apart from the first.
    std::map<std::string, std::vector<std::size_t>> writers;  // the batches writing each, in order
    std::set<std::string> deleted;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        if (batchIds[i].empty() || !checkBatch(*batches[i])) {
            apart.apartFrom = i;
            return apart;
        }
        for (const auto& write : *batches[i]) {
            auto& by = writers[write.path];
            if (by.empty() || by.back() != i)
                by.push_back(i);
            if (write.kind == Write::Kind::Delete)
                deleted.insert(write.path);
            paths.push_back(write.path);
        }
    }
    for (const auto& path : deleted) {
        if (const auto& by = writers[path]; by.size() > 1)
            apart.apartFrom = std::min(apart.apartFrom.value_or(by[1]), by[1]);
    }
    if (apart.apartFrom)
        return apart;
    paths = uniquePaths(std::move(paths));
    if (paths.size() > kMaxDocumentsPerRun)
        return apart;

    // The batches recorded in their order: one a commit recorded before is not applied again.
    auto recorded = m_connection.execPrepared(
        "SELECT b.n, public.doc_record_batch(b.id) FROM unnest($1::text[]) WITH ORDINALITY AS b(id, n) "
        "ORDER BY b.n",
        {pgArrayLiteral(batchIds)});
    if (recorded.rows() != static_cast<int>(batches.size()))
        throw PgError("internal", "The batches were not all recorded.");
    std::vector<bool> fresh(batches.size());
    for (int row = 0; row < recorded.rows(); ++row)
        fresh[static_cast<std::size_t>(toInteger(recorded.text(row, 0)) - 1)] = recorded.text(row, 1) == "t";

    OpenCommit opened = openCommit(std::string(), paths);
    // A stored document the caller may not lock or that no longer reads: its first writer goes apart.
    std::vector<std::string> unsure;
    if (opened.hidden)
        unsure.push_back(*opened.hidden);
    for (const auto& [path, unused] : opened.unreadable)
        unsure.push_back(path);
    for (const auto& path : unsure)
        apart.apartFrom = std::min(apart.apartFrom.value_or(writers[path].front()), writers[path].front());
    if (apart.apartFrom)
        return apart;
    std::vector<std::int64_t> times;
    auto taken = m_connection.execPrepared(
        "SELECT t FROM unnest(public.doc_take_batch_times($1::integer)) WITH ORDINALITY AS x(t, n) ORDER BY "
        "n",
        {std::to_string(batches.size())});
    for (int row = 0; row < taken.rows(); ++row)
        times.push_back(toInteger(taken.text(row, 0)));
    if (times.size() != batches.size())
        throw PgError("internal", "The batches' times were not all taken.");

    // Each batch on what the ones before it left, at its own time, checked as it would be alone; the
    // documents are written once, as the last left them, in the order of their last change: numbered as one
    // at a time would have left their numbers. A new document a later batch changed is also written as the
    // batch that created it left it, so that it keeps that batch's time as its creation.
    struct Version {
        std::size_t turn;
        std::string data;
        std::size_t batch;
    };
    std::vector<std::optional<CommitResult>> outcomes(batches.size());
    std::set<std::string> changed;
    std::map<std::string, Version> latest;
    std::map<std::string, Version> created;
    std::size_t turn = 0;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        if (!fresh[i])
            continue;
        opened.commitTime = fromMicroseconds(times[i]);
        CommitResult outcome;
        outcome.commitTime = opened.commitTime;
        std::set<std::string> changedHere;
        if (!applyBatch(*batches[i], opened, outcome, changedHere)) {
            apart.apartFrom = i;
            return apart;
        }
        for (const auto& path : changedHere) {
            const auto& document = opened.state[path];
            if (!document) {
                latest.erase(path);
                created.erase(path);
                continue;
            }
            auto data = storedForm(path, *document);
            if (!data) {
                apart.apartFrom = i;
                return apart;
            }
            auto before = latest.find(path);
            if (before != latest.end() && !opened.stored.count(path) && !created.count(path))
                created.emplace(path, std::move(before->second));
            latest[path] = {turn++, std::move(data).value(), i};
        }
        changed.insert(changedHere.begin(), changedHere.end());
        outcomes[i] = std::move(outcome);
    }
    std::vector<std::string> deletes;
    for (const auto& path : changed) {
        if (!opened.state[path] && opened.stored.count(path))
            deletes.push_back(path);
    }
    std::vector<std::pair<std::size_t, Stored>> order;
    for (auto& [path, version] : created)
        order.push_back({version.turn, {path, std::move(version.data), false, times[version.batch]}});
    for (auto& [path, version] : latest) {
        const bool stored = opened.stored.count(path) || created.count(path);
        order.push_back({version.turn, {path, std::move(version.data), stored, times[version.batch]}});
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Stored> stores;
    stores.reserve(order.size());
    for (auto& [unused, document] : order)
        stores.push_back(std::move(document));
    if (!writeDocuments(deletes, stores))
        return apart;
    apart.applied = std::move(outcomes);
    return apart;
}

void PgDocuments::takeWriteRoom(std::size_t documents) {
    m_connection.execPrepared("SELECT public.doc_take_write_room($1::integer)",
                              {std::to_string(std::min<std::size_t>(documents, kMaxWritesPerBatch * 2))});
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
