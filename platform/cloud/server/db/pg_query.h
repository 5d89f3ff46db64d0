#pragma once
// How a prepared query becomes SQL over the shared store's docs table. The statements narrow the documents to
// a set that holds the whole answer; the store's own rules (evaluateQuery) then decide it, so SQL never has
// to match them exactly, only never lose a document. Where SQL does decide exactly (equality, membership and
// ranges on a typed column of the filter value's type, equality on texts and flags, the document name), the
// order on a typed column (with its cursors) and the limit go into SQL too, so a page costs its own size:
// one statement reads the page from the documents holding the ordered field with the column's type, a second
// the few holding it with another type, which sort before or after them all.

#include <string>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/query.h"

namespace platform::cloud {

struct PgStatement {
    std::string sql;
    std::vector<PgParam> params;
};

struct PgQueryPlan {
    // Each selects the columns readStoredDocument() reads; together they hold every document of the answer.
    std::vector<PgStatement> reads;
    // Set when one count(*) statement answers the count exactly (before the limit).
    std::optional<PgStatement> count;
};

// The columns a read selects, in the order the backend reads them.
extern const char* const kPgDocumentColumns;

PgQueryPlan planPgQuery(const PreparedQuery& query);

// The typed column the schema keeps for a top-level field, or nullptr.
const char* pgTypedColumn(const std::string& field);

}  // namespace platform::cloud
