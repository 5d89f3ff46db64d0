/*
 * Builds store queries for a branch's coaches and for the documents tied to a list of coach ids,
 * and joins the answers of several queries into one list. MergedFeed keeps one listener per query
 * and stores each query's latest documents in its own slot. It hands on the joined list only while
 * no query has failed and every slot has been filled. readMerged gives the same join from a single
 * read of each query, and both joins go through mergeParts.
 */
#include "app/screens/gym/branch_feeds.h"

#include <set>

#include "app/models/document_keys.h"
#include "app/screens/gym/gym_rules.h"

namespace torvel::gym {

namespace {

cloud::EncodableValue text(const QString& value) {
    return cloud::EncodableValue(value.toStdString());
}

// Keeps the first copy of each document path, in query order and then result order: parts [a,b]
// and [b,c] give [a,b,c].
std::vector<cloud::DocumentSnapshot> mergeParts(
    const std::vector<std::vector<cloud::DocumentSnapshot>>& parts) {
    std::vector<cloud::DocumentSnapshot> merged;
    std::set<std::string> seen;
    for (const auto& part : parts) {
        for (const auto& document : part) {
            if (seen.insert(document.path).second)
                merged.push_back(document);
        }
    }
    return merged;
}

}  // namespace

cloud::Query branchCoachQuery(const QString& tenantId, const QString& branch) {
    namespace keys = models::user_keys;
    return cloud::Store::instance()
        .collection(models::collections::kUsers)
        .where(keys::kTenantId, cloud::Op::Equal, text(tenantId))
        .where(keys::kBranch, cloud::Op::Equal, text(branch))
        .where(keys::kRole, cloud::Op::Equal, cloud::EncodableValue("coach"));
}

cloud::Query gymCoachQuery(const QString& tenantId) {
    namespace keys = models::user_keys;
    return cloud::Store::instance()
        .collection(models::collections::kUsers)
        .where(keys::kTenantId, cloud::Op::Equal, text(tenantId))
        .where(keys::kRole, cloud::Op::Equal, cloud::EncodableValue("coach"));
}

std::vector<cloud::Query> membershipQueries(const char* collection, const QString& tenantId,
                                            const QStringList& coachIds) {
    std::vector<cloud::Query> queries;
    for (const QStringList& chunk : chunksOf(coachIds, 10)) {
        cloud::EncodableList ids;
        for (const QString& id : chunk)
            ids.push_back(text(id));
        queries.push_back(cloud::Store::instance()
                              .collection(collection)
                              .where("tenantId", cloud::Op::Equal, text(tenantId))
                              .where("coachId", cloud::Op::In, cloud::EncodableValue(std::move(ids))));
    }
    return queries;
}

MergedFeed::MergedFeed(std::vector<cloud::Query> queries, Deliver deliver, QObject* parent)
    : QObject(parent), m_deliver(std::move(deliver)), m_parts(queries.size()), m_arrived(queries.size()) {
    // With no query nothing would ever arrive, so an empty list is delivered at once, from inside
    // the constructor.
    if (queries.empty()) {
        m_deliver({});
        return;
    }
    for (std::size_t i = 0; i < queries.size(); ++i) {
        m_listeners.push_back(queries[i].listen(
            this,
            [this, i](const cloud::QuerySnapshot& snapshot) {
                m_parts[i] = snapshot.documents;
                m_arrived[i] = true;
                merge();
            },
            [this](const cloud::CloudError&) { m_failed = true; }));
    }
}

void MergedFeed::merge() {
    if (m_failed)
        return;
    for (bool arrived : m_arrived) {
        if (!arrived)
            return;
    }
    m_deliver(mergeParts(m_parts));
}

QCoro::Task<std::vector<cloud::DocumentSnapshot>> readMerged(std::vector<cloud::Query> queries) {
    std::vector<std::vector<cloud::DocumentSnapshot>> parts;
    // Queries are read one after another, each awaited before the next starts.
    for (const cloud::Query& query : queries)
        parts.push_back((co_await query.get()).documents);
    co_return mergeParts(parts);
}

}  // namespace torvel::gym
