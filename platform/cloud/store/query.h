#pragma once
// A query over one collection or over every collection with one id (a collection group), and the in-memory
// rules that decide which documents match and in what order. Backends may use indexes to find candidates,
// but the final word on a document is always matches() / position() here.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/store/store_types.h"

namespace platform::cloud {

enum class FilterOp {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    In,
    NotIn,
    ArrayContains,
    ArrayContainsAny,
};

enum class Direction { Ascending, Descending };

// The implicit last order and the field a cursor's trailing value refers to.
inline const std::string kDocumentIdField = "__name__";

struct Filter {
    std::string field;  // dotted path
    FilterOp op = FilterOp::Equal;
    EncodableValue value;
};

struct OrderBy {
    std::string field;
    Direction direction = Direction::Ascending;
};

// A position by values of the order-by fields (a prefix of them is fine) or by a document, whose id then
// breaks ties.
struct Cursor {
    EncodableList values;
    std::optional<DocumentSnapshot> document;
    bool inclusive = true;  // startAt / endAt; false for startAfter / endBefore
};

class Query {
  public:
    static Query collection(std::string collectionPath);
    static Query collectionGroup(std::string collectionId);

    Query where(std::string field, FilterOp op, EncodableValue value) const;
    Query orderBy(std::string field, Direction direction = Direction::Ascending) const;
    Query limit(std::int64_t count) const;
    Query limitToLast(std::int64_t count) const;
    Query startAt(EncodableList values) const;
    Query startAfter(EncodableList values) const;
    Query endAt(EncodableList values) const;
    Query endBefore(EncodableList values) const;
    Query startAt(const DocumentSnapshot& document) const;
    Query startAfter(const DocumentSnapshot& document) const;
    Query endAt(const DocumentSnapshot& document) const;
    Query endBefore(const DocumentSnapshot& document) const;
    // Live results keep and deliver only these top-level fields of each document (and the ordered ones).
    Query select(std::vector<std::string> fields) const;

    bool isCollectionGroup() const { return m_group; }
    // The collection path, or the collection id of a group query.
    const std::string& source() const { return m_source; }
    const std::vector<Filter>& filters() const { return m_filters; }
    const std::vector<OrderBy>& orderBys() const { return m_orderBys; }
    std::optional<std::int64_t> limitValue() const { return m_limit; }
    bool isLimitToLast() const { return m_limitToLast; }
    const std::optional<Cursor>& startCursor() const { return m_start; }
    const std::optional<Cursor>& endCursor() const { return m_end; }
    const std::optional<std::vector<std::string>>& selectedFields() const { return m_fields; }

  private:
    bool m_group = false;
    std::string m_source;
    std::vector<Filter> m_filters;
    std::vector<OrderBy> m_orderBys;
    std::optional<std::int64_t> m_limit;
    bool m_limitToLast = false;
    std::optional<Cursor> m_start;
    std::optional<Cursor> m_end;
    std::optional<std::vector<std::string>> m_fields;
};

// A query checked and put into the form the engines run: explicit order, then the fields of inequality
// filters that are not ordered yet, then the document name. A limit-to-last query appears here with every
// direction and cursor flipped and `reverseResult` set, so that engines only ever run "first N".
struct PreparedQuery {
    bool group = false;
    std::string source;        // collection path, or collection id for a group
    std::string sourceParent;  // the document that owns the collection ("" at the root); collection queries
    std::vector<Filter> filters;
    std::vector<OrderBy> orderBys;  // ends with kDocumentIdField
    std::optional<std::int64_t> limit;
    bool reverseResult = false;
    std::optional<std::vector<std::string>> startKeys;  // encoded cursor values, a prefix of orderBys
    bool startInclusive = true;
    std::optional<std::vector<std::string>> endKeys;
    bool endInclusive = true;
    std::optional<std::vector<std::string>> fields;  // selected top-level fields, the ordered ones among them

    // The document with only the selected fields (the whole document when none are selected).
    DocumentSnapshot selected(DocumentSnapshot document) const;
    // Whether a stored document at this path lies in the queried collection(s).
    bool coversPath(const std::string& documentPath) const;
    bool matches(const DocumentSnapshot& document) const;
    // The document's keys for each order-by field; nullopt when it lacks an ordered field.
    std::optional<std::vector<std::string>> position(const DocumentSnapshot& document) const;
    // <0, 0, >0 for a before b in the query's order.
    int comparePositions(const std::vector<std::string>& a, const std::vector<std::string>& b) const;
    bool withinCursors(const std::vector<std::string>& position) const;
    // Whether a position lies past the end cursor (engines scanning in order may stop there).
    bool pastEnd(const std::vector<std::string>& position) const;
};

StoreResult<PreparedQuery> prepareQuery(const Query& query);
// Whether a prepared query that came from elsewhere (a desktop, over the network) keeps the rules
// prepareQuery() makes its queries keep, which the engines rely on; "invalid-argument" otherwise.
StoreStatus checkPreparedQuery(const PreparedQuery& query);

// Filters, orders, applies cursors and limit, in memory: the reference every engine must agree with.
std::vector<DocumentSnapshot> evaluateQuery(const PreparedQuery& query,
                                            std::vector<DocumentSnapshot> candidates);

// Looks a dotted path up in a document body.
const EncodableValue* lookupField(const EncodableMap& data, const std::string& fieldPath);

}  // namespace platform::cloud
