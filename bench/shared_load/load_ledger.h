#pragma once
// Every save of a load run, and whether the server acknowledged it; then what the database holds checked
// against it. A new program carries its save's stamp, its two training days and an increment of its gym's
// quota count; a card edit sets the card's stamp, and each card has one writer, whose stamps grow. So a
// program that was acknowledged and is not there is lost, one that landed twice shows in a quota count
// that went up twice, and one that landed in part is a program without both of its days or without its
// count; a card whose stamp is older than its last acknowledged edit lost that edit (or an older one landed
// again after it). A save the server never acknowledged (its retries ran out) may have landed or not: it
// counts neither way.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"

namespace loadbench {

class Ledger {
  public:
    struct Check {
        std::int64_t acknowledged = 0;
        std::int64_t unknown = 0;
        std::int64_t lost = 0;
        std::int64_t doubled = 0;
        std::int64_t partial = 0;
    };

    void program(std::int64_t stamp, const std::string& tenant, bool acknowledged);
    void edit(const std::string& cardPath, std::int64_t stamp, bool acknowledged);

    // Every save as lines of text, and one such line taken in (the ledgers of several processes merged).
    std::vector<std::string> records() const;
    void absorb(const std::string& record);

    // Reads the project's documents as the superuser; call it with no save in flight.
    Check check(platform::cloud::PgConnection& superuser) const;

  private:
    struct Edits {
        std::int64_t acknowledged = 0;
        std::int64_t unknown = 0;
        std::int64_t lastAcknowledged = -1;  // its stamp
    };
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::pair<std::string, bool>> m_programs;  // stamp -> (gym, acknowledged)
    std::map<std::string, Edits> m_edits;
};

}  // namespace loadbench
