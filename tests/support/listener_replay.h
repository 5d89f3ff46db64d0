#pragma once
// What a query listener has been told, replayed change by change: a document added twice, or changed or
// removed without having been added, is a snapshot doubled or lost on the way. Fed from the listener's
// thread, read from the test's.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/cloud/store/document_store.h"

namespace testsupport {

class ListenerReplay {
  public:
    void apply(const platform::cloud::QuerySnapshot& snapshot) {
        using platform::cloud::DocumentChange;
        std::lock_guard lock(m_mutex);
        for (const auto& change : snapshot.changes) {
            const bool known = m_paths.count(change.document.path) > 0;
            if (change.type == DocumentChange::Type::Added && known)
                m_faults.push_back("added twice: " + change.document.path);
            if (change.type != DocumentChange::Type::Added && !known)
                m_faults.push_back("changed before it was added: " + change.document.path);
            if (change.type == DocumentChange::Type::Removed)
                m_paths.erase(change.document.path);
            else
                m_paths.insert(change.document.path);
        }
        std::set<std::string> listed;
        for (const auto& document : snapshot.documents)
            listed.insert(document.path);
        if (listed != m_paths)
            m_faults.push_back("a snapshot's documents disagree with its changes");
    }
    std::set<std::string> paths() {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }
    std::vector<std::string> faults() {
        std::lock_guard lock(m_mutex);
        return m_faults;
    }

  private:
    std::mutex m_mutex;
    std::set<std::string> m_paths;
    std::vector<std::string> m_faults;
};

}  // namespace testsupport
