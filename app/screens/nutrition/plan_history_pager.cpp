/*
 * Reads one player's plans a page at a time for the history list. fetchNext asks the collection
 * for that player's documents, newest startDate first, starting after the cursor document, and
 * appends whatever arrives. refresh clears the list and the cursor and bumps the generation, so a
 * read begun before it is counted as dropped instead of landing in the new list.
 */
#include "app/screens/nutrition/plan_history_pager.h"

#include <QDebug>
#include <exception>

#include "app/screens/nutrition/nutrition_rules.h"

namespace torvel::nutrition {

PlanHistoryPager::PlanHistoryPager(std::string collection, QString playerId, QString logPrefix)
    : m_collection(std::move(collection)),
      m_playerId(std::move(playerId)),
      m_logPrefix(std::move(logPrefix)) {}

QCoro::Task<> PlanHistoryPager::fetchNext() {
    if (m_loading || !m_hasMore)
        co_return;
    m_loading = true;
    m_failed = false;
    ++m_requested;
    // Both are copied before the await: once it resumes, the members may belong to a list that
    // started over, or to a pager that no longer exists.
    const std::uint64_t generation = m_generation;
    const std::weak_ptr<const bool> alive = m_alive;
    const cloud::EncodableValue player(m_playerId.toStdString());
    cloud::Query query = cloud::Store::instance()
                             .collection(m_collection)
                             .where("playerId", cloud::Op::Equal, player)
                             .orderBy("startDate", true)
                             .limit(kHistoryPageSize);
    // With no cursor the query starts at the newest plan; otherwise it continues after the last
    // document already held.
    if (m_cursor)
        query = query.startAfterDocument(*m_cursor);
    try {
        cloud::QuerySnapshot page = co_await query.get();
        if (alive.expired())
            co_return;  // the pager went with its screen while the page was on its way
        if (generation != m_generation) {
            ++m_dropped;
            co_return;  // the list started over meanwhile: this page belongs to the earlier one
        }
        if (page.documents.empty()) {
            m_hasMore = false;
        } else {
            // A page shorter than the limit is the last one. A full page keeps hasMore set, so the
            // list can end with one more read that comes back empty.
            m_cursor = page.documents.back();
            if (static_cast<int>(page.documents.size()) < kHistoryPageSize)
                m_hasMore = false;
            for (auto& document : page.documents)
                m_documents.append(std::move(document));
        }
    } catch (const std::exception& error) {
        // These are the same guards as on success. A failure keeps the documents and the cursor,
        // so the next fetchNext asks for the same page again.
        if (alive.expired())
            co_return;
        if (generation != m_generation) {
            ++m_dropped;
            co_return;
        }
        qDebug().noquote() << m_logPrefix + QString::fromUtf8(error.what());
        m_failed = true;
    }
    // Stale reads return before this line, leaving m_loading to the read that refresh started.
    m_loading = false;
}

QCoro::Task<> PlanHistoryPager::refresh() {
    ++m_generation;
    m_documents.clear();
    m_cursor.reset();
    m_hasMore = true;
    m_loading = false;
    m_failed = false;
    // refresh clears m_loading first, so a read still in flight cannot block the new first page.
    co_await fetchNext();  // nothing of the pager is touched after it
}

}  // namespace torvel::nutrition
