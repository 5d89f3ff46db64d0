#pragma once
// Live queries of one branch: its coaches, and the players or plans of all of them. A membership filter
// takes at most 10 values, so the branch's coach ids are cut into chunks of 10, one live query follows
// each chunk, and their documents are merged; the figures always cover every coach of the branch.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::gym {

// users where tenantId, branch and role "coach".
cloud::Query branchCoachQuery(const QString& tenantId, const QString& branch);
// users where tenantId and role "coach".
cloud::Query gymCoachQuery(const QString& tenantId);

// One query of `collection` per chunk of 10 coach ids: tenantId equal, coachId in the chunk.
std::vector<cloud::Query> membershipQueries(const char* collection, const QString& tenantId,
                                            const QStringList& coachIds);

// Follows several queries and hands on their documents merged in query order (a document in two
// results comes once), each time one changes, once every query has answered at least once. A failure of
// any query stops delivery until the feed is replaced.
class MergedFeed : public QObject {
  public:
    using Deliver = std::function<void(const std::vector<cloud::DocumentSnapshot>&)>;
    MergedFeed(std::vector<cloud::Query> queries, Deliver deliver, QObject* parent);

  private:
    void merge();

    Deliver m_deliver;
    std::vector<std::vector<cloud::DocumentSnapshot>> m_parts;
    std::vector<bool> m_arrived;
    std::vector<cloud::ListenerRegistration> m_listeners;
    bool m_failed = false;
};

// Reads every document of the queries once and merges them the same way.
QCoro::Task<std::vector<cloud::DocumentSnapshot>> readMerged(std::vector<cloud::Query> queries);

}  // namespace torvel::gym
