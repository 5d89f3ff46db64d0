#pragma once
// The paging of a player's plans (`diets` or `supplements`): `startDate` descending, pages of 10, each
// starting after the last document of the one before. Every load is numbered: a start over bumps the
// number, and a page that arrives for an earlier number is dropped, so no page of an earlier list ever
// lands in the new one. A failed page leaves the list as it was and is remembered until the next try.
// The pager may go (with its screen) while a page is on its way: that page is then dropped untouched.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::nutrition {

class PlanHistoryPager {
  public:
    // `logPrefix` starts the debug line of a failed page ("Error fetching diets: ").
    PlanHistoryPager(std::string collection, QString playerId, QString logPrefix);

    // Loads the next page; nothing while a page is loading or after the last one.
    QCoro::Task<> fetchNext();
    // Forgets everything loaded and the failure, then loads the first page.
    QCoro::Task<> refresh();

    const QList<cloud::DocumentSnapshot>& documents() const { return m_documents; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    bool failed() const { return m_failed; }
    // How many page reads were started, and how many results were dropped as stale.
    int pagesRequested() const { return m_requested; }
    int pagesDropped() const { return m_dropped; }

  private:
    std::string m_collection;
    QString m_playerId;
    QString m_logPrefix;
    QList<cloud::DocumentSnapshot> m_documents;
    std::optional<cloud::DocumentSnapshot> m_cursor;
    bool m_hasMore = true;
    bool m_loading = false;
    bool m_failed = false;
    std::uint64_t m_generation = 0;
    int m_requested = 0;
    int m_dropped = 0;
    // Lives exactly as long as the pager: a read that resumes after the pager is gone finds it expired.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

}  // namespace torvel::nutrition
