/*
 * Builds query values, checks and normalises them into a PreparedQuery, and evaluates that
 * prepared form against documents in memory. Each builder method returns a changed copy, so a base
 * query can be reused. prepareQuery validates fields, membership lists and limits, rewrites bare
 * document ids into full paths, appends implicit order-bys (inequality fields, then the document
 * name) and encodes cursors into order keys; limitToLast becomes a reversed first-N run.
 * checkPreparedQuery applies the same rules to an already prepared query. evaluateQuery then
 * keeps, positions, sorts, limits and turns round candidates through the prepared query's own
 * methods.
 */
#include "platform/cloud/store/query.h"

#include <algorithm>
#include <cmath>

#include "platform/cloud/store/document_path.h"
#include "platform/cloud/store/write_apply.h"
#include "platform/cloud/store/value_key.h"

namespace platform::cloud {

namespace {

// NotEqual and NotIn count too: prepareQuery gives each such field an implicit order-by, so
// documents lacking it drop out of results.
bool isInequality(FilterOp op) {
    switch (op) {
        case FilterOp::Less:
        case FilterOp::LessOrEqual:
        case FilterOp::Greater:
        case FilterOp::GreaterOrEqual:
        case FilterOp::NotEqual:
        case FilterOp::NotIn:
            return true;
        default:
            return false;
    }
}

// The operators whose value must be a list of 1 to kMaxMembershipValues items, as prepareQuery and
// checkPreparedQuery both enforce.
bool takesList(FilterOp op) {
    return op == FilterOp::In || op == FilterOp::NotIn || op == FilterOp::ArrayContainsAny;
}

// Only a double can be NaN; range filters refuse a NaN on either side.
bool isNaN(const EncodableValue& value) {
    const auto* d = value.getIf<double>();
    return d && std::isnan(*d);
}

// Membership uses storeEquals, the store's own equality, for In, NotIn and both array operators.
bool listHolds(const EncodableList& list, const EncodableValue& value) {
    return std::any_of(list.begin(), list.end(),
                       [&](const EncodableValue& item) { return storeEquals(item, value); });
}

}  // namespace

// Walks a dotted path through nested maps, one segment per loop. Example: "a.b" over {a:{b:1}}
// finds "a", moves into its map, finds "b" and returns a pointer to 1. A segment whose value is
// not a map ends the next pass with nullptr. The pointer points into `data` and lives as long as
// it does.
const EncodableValue* lookupField(const EncodableMap& data, const std::string& fieldPath) {
    const EncodableMap* map = &data;
    const EncodableValue* found = nullptr;
    std::size_t start = 0;
    while (true) {
        if (!map)
            return nullptr;
        std::size_t dot = fieldPath.find('.', start);
        auto it =
            map->find(EncodableValue(fieldPath.substr(start, dot == std::string::npos ? dot : dot - start)));
        if (it == map->end())
            return nullptr;
        found = &it->second;
        if (dot == std::string::npos)
            return found;
        map = found->getIf<EncodableMap>();
        start = dot + 1;
    }
}

// A document that does not exist has no fields, whatever `data` holds.
const EncodableValue* DocumentSnapshot::field(const std::string& fieldPath) const {
    return exists ? lookupField(data, fieldPath) : nullptr;
}

// The path is not checked here; prepareQuery parses it.
Query Query::collection(std::string collectionPath) {
    Query query;
    query.m_source = std::move(collectionPath);
    return query;
}

// Matches every collection with this id, wherever it sits.
Query Query::collectionGroup(std::string collectionId) {
    Query query;
    query.m_group = true;
    query.m_source = std::move(collectionId);
    return query;
}

// Filters accumulate and must all hold; order-bys below accumulate in call order.
Query Query::where(std::string field, FilterOp op, EncodableValue value) const {
    Query copy = *this;
    copy.m_filters.push_back(Filter{std::move(field), op, std::move(value)});
    return copy;
}

Query Query::orderBy(std::string field, Direction direction) const {
    Query copy = *this;
    copy.m_orderBys.push_back(OrderBy{std::move(field), direction});
    return copy;
}

// Replaces any earlier selection.
Query Query::select(std::vector<std::string> fields) const {
    Query copy = *this;
    copy.m_fields = std::move(fields);
    return copy;
}

// limit and limitToLast share one count; the last call wins.
Query Query::limit(std::int64_t count) const {
    Query copy = *this;
    copy.m_limit = count;
    copy.m_limitToLast = false;
    return copy;
}

Query Query::limitToLast(std::int64_t count) const {
    Query copy = *this;
    copy.m_limit = count;
    copy.m_limitToLast = true;
    return copy;
}

// A cursor is its values, an optional document and whether it includes its own position; setting a
// start or end again replaces the earlier one.
Query Query::startAt(EncodableList values) const {
    Query copy = *this;
    copy.m_start = Cursor{std::move(values), std::nullopt, true};
    return copy;
}
Query Query::startAfter(EncodableList values) const {
    Query copy = *this;
    copy.m_start = Cursor{std::move(values), std::nullopt, false};
    return copy;
}
Query Query::endAt(EncodableList values) const {
    Query copy = *this;
    copy.m_end = Cursor{std::move(values), std::nullopt, true};
    return copy;
}
Query Query::endBefore(EncodableList values) const {
    Query copy = *this;
    copy.m_end = Cursor{std::move(values), std::nullopt, false};
    return copy;
}
// A document cursor takes its keys at prepare time from the document, one per order-by, implicit
// ones included.
Query Query::startAt(const DocumentSnapshot& document) const {
    Query copy = *this;
    copy.m_start = Cursor{{}, document, true};
    return copy;
}
Query Query::startAfter(const DocumentSnapshot& document) const {
    Query copy = *this;
    copy.m_start = Cursor{{}, document, false};
    return copy;
}
Query Query::endAt(const DocumentSnapshot& document) const {
    Query copy = *this;
    copy.m_end = Cursor{{}, document, true};
    return copy;
}
Query Query::endBefore(const DocumentSnapshot& document) const {
    Query copy = *this;
    copy.m_end = Cursor{{}, document, false};
    return copy;
}

namespace {

// Runs after the implicit order-bys are added and before the limitToLast flip, so keys hold values
// only and the direction is applied when comparing. A value cursor may be shorter than the
// order-bys and then compares as a prefix. Example: orderBy age with startAt(30) gives one key, so
// every document aged 30 ties with it.
StoreResult<std::vector<std::string>> cursorKeys(const Cursor& cursor, const PreparedQuery& prepared) {
    std::vector<std::string> keys;
    if (cursor.document) {
        const DocumentSnapshot& document = *cursor.document;
        if (!document.exists)
            return storeError("invalid-argument", "A cursor document must exist.");
        for (const auto& order : prepared.orderBys) {
            if (order.field == kDocumentIdField) {
                keys.push_back(encodePathKey(document.path));
                continue;
            }
            const EncodableValue* value = document.field(order.field);
            if (!value) {
                return storeError("invalid-argument",
                                  "The cursor document lacks the ordered field \"" + order.field + "\".");
            }
            keys.push_back(encodeValueKey(*value));
        }
        return keys;
    }
    if (cursor.values.size() > prepared.orderBys.size()) {
        return storeError("invalid-argument", "A cursor has more values than the query has order-by fields.");
    }
    for (std::size_t i = 0; i < cursor.values.size(); ++i) {
        const EncodableValue& value = cursor.values[i];
        if (holdsSentinel(value))
            return storeError("invalid-argument", "A cursor cannot hold a write sentinel.");
        if (prepared.orderBys[i].field == kDocumentIdField) {
            const auto* text = value.getIf<std::string>();
            if (!text)
                return storeError("invalid-argument", "A cursor value for the document id must be text.");
            // A bare id means one in the queried collection: "a" in "users" becomes "users/a". A
            // group query cannot tell which collection is meant and refuses.
            bool relative = text->find('/') == std::string::npos;
            if (relative && prepared.group) {
                return storeError("invalid-argument",
                                  "A collection-group cursor needs a full document path.");
            }
            keys.push_back(encodePathKey(relative ? prepared.source + "/" + *text : *text));
        } else {
            keys.push_back(encodeValueKey(value));
        }
    }
    return keys;
}

// `value` is the document's field; a missing field never gets here.
bool filterMatches(const Filter& filter, const EncodableValue& value) {
    switch (filter.op) {
        case FilterOp::Equal:
            return storeEquals(value, filter.value);
        case FilterOp::NotEqual:
            return !storeEquals(value, filter.value);
        case FilterOp::Less:
        case FilterOp::LessOrEqual:
        case FilterOp::Greater:
        case FilterOp::GreaterOrEqual: {
            // Ranges hold only within one value class: a filter age < 30 never matches the text
            // "20".
            if (valueClass(value) != valueClass(filter.value) || isNaN(value) || isNaN(filter.value))
                return false;
            int c = compareStoreValues(value, filter.value);
            if (filter.op == FilterOp::Less)
                return c < 0;
            if (filter.op == FilterOp::LessOrEqual)
                return c <= 0;
            if (filter.op == FilterOp::Greater)
                return c > 0;
            return c >= 0;
        }
        // The list cast relies on prepareQuery having refused a non-list value for these
        // operators.
        case FilterOp::In:
            return listHolds(filter.value.as<EncodableList>(), value);
        case FilterOp::NotIn:
            return !listHolds(filter.value.as<EncodableList>(), value);
        // The document's field must itself be a list that holds the filter value.
        case FilterOp::ArrayContains: {
            const auto* list = value.getIf<EncodableList>();
            return list && listHolds(*list, filter.value);
        }
        case FilterOp::ArrayContainsAny: {
            const auto* list = value.getIf<EncodableList>();
            if (!list)
                return false;
            const auto& wanted = filter.value.as<EncodableList>();
            return std::any_of(wanted.begin(), wanted.end(),
                               [&](const auto& item) { return listHolds(*list, item); });
        }
    }
    // Reached only for an operator value outside the enumerators.
    return false;
}

}  // namespace

StoreResult<PreparedQuery> prepareQuery(const Query& query) {
    PreparedQuery prepared;
    prepared.group = query.isCollectionGroup();
    // Adds the top-level name of each explicit order-by field, so documents trimmed by selected()
    // still hold what a document cursor needs. Example: select {"name"} with orderBy
    // "address.city" keeps {"name", "address"}.
    if (query.selectedFields()) {
        prepared.fields = *query.selectedFields();
        for (const auto& order : query.orderBys()) {
            const std::string top = order.field.substr(0, order.field.find('.'));
            if (std::find(prepared.fields->begin(), prepared.fields->end(), top) == prepared.fields->end())
                prepared.fields->push_back(top);
        }
    }
    prepared.source = query.source();
    // Group sources must be bare collection ids; collection sources are parsed, and their parent
    // is stored for checkPreparedQuery to compare.
    if (prepared.group) {
        if (!isValidCollectionId(prepared.source)) {
            return storeError("invalid-argument", "\"" + prepared.source + "\" is not a collection id.");
        }
    } else {
        auto path = parseCollectionPath(prepared.source);
        if (!path)
            return path.error();
        prepared.sourceParent = path->parentText();
    }

    for (const auto& filter : query.filters()) {
        if (filter.field != kDocumentIdField && splitFieldPath(filter.field).empty()) {
            return storeError("invalid-argument", "\"" + filter.field + "\" is not a field path.");
        }
        if (holdsSentinel(filter.value))
            return storeError("invalid-argument", "A filter cannot hold a write sentinel.");
        // Membership filters need a non-empty list, capped at kMaxMembershipValues.
        if (takesList(filter.op)) {
            const auto* list = filter.value.getIf<EncodableList>();
            if (!list || list->empty()) {
                return storeError("invalid-argument", "A membership filter on \"" + filter.field +
                                                          "\" needs a non-empty list of values.");
            }
            if (list->size() > kMaxMembershipValues) {
                return storeError("invalid-argument",
                                  "A membership filter on \"" + filter.field + "\" takes at most 10 values.");
            }
        }
        // Example: in "users", a filter on the document name for "alice" becomes "users/alice",
        // while "users/alice" stays as it is.
        Filter copy = filter;
        if (copy.field == kDocumentIdField) {
            // Document names compare as full paths; a bare id means one in the queried collection.
            auto rewrite = [&](EncodableValue& value) -> bool {
                auto* text = value.getIf<std::string>();
                if (!text)
                    return false;
                if (text->find('/') == std::string::npos) {
                    if (prepared.group)
                        return false;
                    *text = prepared.source + "/" + *text;
                }
                return true;
            };
            bool ok = true;
            // A list value under a non-list operator goes whole to rewrite, which refuses it as
            // not text.
            if (auto* list = copy.value.getIf<EncodableList>(); list && takesList(copy.op)) {
                for (auto& item : *list)
                    ok = ok && rewrite(item);
            } else {
                ok = rewrite(copy.value);
            }
            if (!ok)
                return storeError("invalid-argument", "A filter on the document id needs document paths.");
        }
        prepared.filters.push_back(std::move(copy));
    }

    for (const auto& order : query.orderBys()) {
        if (order.field != kDocumentIdField && splitFieldPath(order.field).empty()) {
            return storeError("invalid-argument", "\"" + order.field + "\" is not a field path.");
        }
    }
    // Zero is allowed and yields an empty result.
    if (query.limitValue() && *query.limitValue() < 0) {
        return storeError("invalid-argument", "A limit cannot be negative.");
    }
    if (query.isLimitToLast() && query.orderBys().empty()) {
        return storeError("invalid-argument", "limitToLast needs at least one order-by field.");
    }

    // The explicit order-bys come first; the implicit ones below only extend them.
    prepared.orderBys = query.orderBys();
    auto ordered = [&](const std::string& field) {
        return std::any_of(prepared.orderBys.begin(), prepared.orderBys.end(),
                           [&](const OrderBy& order) { return order.field == field; });
    };
    // Inequality fields missing from the order-bys are appended with OrderBy's default direction.
    for (const auto& filter : prepared.filters) {
        if (isInequality(filter.op) && !ordered(filter.field))
            prepared.orderBys.push_back(OrderBy{filter.field});
    }
    // The document name goes last in the direction of the order-by before it, so every position is
    // unique. Example: orderBy(age, Descending) gives [age desc, name desc].
    if (!ordered(kDocumentIdField)) {
        Direction last =
            prepared.orderBys.empty() ? Direction::Ascending : prepared.orderBys.back().direction;
        prepared.orderBys.push_back(OrderBy{kDocumentIdField, last});
    }
    prepared.limit = query.limitValue();

    // Cursors are encoded against the full order-by list, so a document cursor also yields a key
    // for the document name.
    std::optional<Cursor> start = query.startCursor();
    std::optional<Cursor> end = query.endCursor();
    if (start) {
        auto keys = cursorKeys(*start, prepared);
        if (!keys)
            return keys.error();
        prepared.startKeys = std::move(keys).value();
        prepared.startInclusive = start->inclusive;
    }
    if (end) {
        auto keys = cursorKeys(*end, prepared);
        if (!keys)
            return keys.error();
        prepared.endKeys = std::move(keys).value();
        prepared.endInclusive = end->inclusive;
    }
    // Example: orderBy age ascending, limitToLast 2, ages 10, 20, 30: the descending run yields
    // 30, 20, the limit keeps both, and the reversal returns 20, 30. Because directions flip, a
    // start cursor moved into the end bound still cuts the same side.
    if (query.isLimitToLast()) {
        // Run "first N" in the opposite order, then turn the result round.
        for (auto& order : prepared.orderBys) {
            order.direction =
                order.direction == Direction::Ascending ? Direction::Descending : Direction::Ascending;
        }
        std::swap(prepared.startKeys, prepared.endKeys);
        std::swap(prepared.startInclusive, prepared.endInclusive);
        prepared.reverseResult = true;
    }
    return prepared;
}

// The same rules as prepareQuery for a query already in prepared form, plus: the stored parent
// must agree with the collection path, document-name filters must already hold full paths, and the
// document-name order-by must be present.
StoreStatus checkPreparedQuery(const PreparedQuery& query) {
    auto refused = [](const std::string& why) { return storeError("invalid-argument", why); };
    if (query.group) {
        if (!isValidCollectionId(query.source))
            return refused("\"" + query.source + "\" is not a collection id.");
    } else {
        auto path = parseCollectionPath(query.source);
        if (!path)
            return path.error();
        if (query.sourceParent != path->parentText())
            return refused("The query's collection and its parent disagree.");
    }
    auto validField = [](const std::string& field) {
        return field == kDocumentIdField || !splitFieldPath(field).empty();
    };
    auto documentName = [](const EncodableValue& value) {
        const auto* text = value.getIf<std::string>();
        return text && text->find('/') != std::string::npos;
    };
    for (const auto& filter : query.filters) {
        if (!validField(filter.field))
            return refused("\"" + filter.field + "\" is not a field path.");
        if (holdsSentinel(filter.value))
            return refused("A filter cannot hold a write sentinel.");
        const auto* list = filter.value.getIf<EncodableList>();
        if (takesList(filter.op) && (!list || list->empty() || list->size() > kMaxMembershipValues)) {
            return refused("A membership filter on \"" + filter.field + "\" needs 1 to 10 values.");
        }
        if (filter.field == kDocumentIdField) {
            // `list` is not null here: a list operator without a list returned above.
            bool names = takesList(filter.op) ? std::all_of(list->begin(), list->end(), documentName)
                                              : documentName(filter.value);
            if (!names)
                return refused("A filter on the document id needs document paths.");
        }
    }
    if (std::none_of(query.orderBys.begin(), query.orderBys.end(),
                     [](const OrderBy& order) { return order.field == kDocumentIdField; })) {
        return refused("A prepared query orders by the document name too.");
    }
    for (const auto& order : query.orderBys) {
        if (!validField(order.field))
            return refused("\"" + order.field + "\" is not a field path.");
    }
    if (query.limit && *query.limit < 0)
        return refused("A limit cannot be negative.");
    // Cursors may be prefixes of the order-bys, never longer.
    for (const auto* keys : {&query.startKeys, &query.endKeys}) {
        if (*keys && (*keys)->size() > query.orderBys.size())
            return refused("A cursor has more values than the query has order-by fields.");
    }
    if (query.fields) {
        for (const auto& field : *query.fields) {
            if (field.empty())
                return refused("A selected field has no name.");
        }
    }
    return Done{};
}

// A collection query covers only the documents directly in it; a group query covers any collection
// with its id. Example: "users/a/posts/p" is covered by group "posts" and by collection
// "users/a/posts", not by collection "posts".
bool PreparedQuery::coversPath(const std::string& documentPath) const {
    return group ? collectionIdOf(documentPath) == source : documentParent(documentPath) == source;
}

// Every filter must hold. A missing field fails every filter, NotEqual and NotIn included;
// document-name filters compare the full path, matching the values prepareQuery rewrote.
bool PreparedQuery::matches(const DocumentSnapshot& document) const {
    if (!document.exists)
        return false;
    for (const auto& filter : filters) {
        if (filter.field == kDocumentIdField) {
            if (!filterMatches(filter, EncodableValue(document.path)))
                return false;
            continue;
        }
        const EncodableValue* value = lookupField(document.data, filter.field);
        if (!value || !filterMatches(filter, *value))
            return false;
    }
    return true;
}

// One encoded key per order-by; a document lacking any ordered field has no position, and
// evaluateQuery leaves it out.
std::optional<std::vector<std::string>> PreparedQuery::position(const DocumentSnapshot& document) const {
    std::vector<std::string> keys;
    keys.reserve(orderBys.size());
    for (const auto& order : orderBys) {
        if (order.field == kDocumentIdField) {
            keys.push_back(encodePathKey(document.path));
            continue;
        }
        const EncodableValue* value = lookupField(document.data, order.field);
        if (!value)
            return std::nullopt;
        keys.push_back(encodeValueKey(*value));
    }
    return keys;
}

// Keys compare as plain strings, so ordering follows the byte order of the encoded keys. Only the
// shorter length counts, which lets cursor prefixes tie: [k30, pathA] against [k30] gives 0. A
// descending order-by flips the sign.
int PreparedQuery::comparePositions(const std::vector<std::string>& a,
                                    const std::vector<std::string>& b) const {
    std::size_t n = std::min({a.size(), b.size(), orderBys.size()});
    for (std::size_t i = 0; i < n; ++i) {
        int c = a[i].compare(b[i]);
        if (c != 0) {
            c = c < 0 ? -1 : 1;
            return orderBys[i].direction == Direction::Ascending ? c : -c;
        }
    }
    return 0;
}

// Before the start, or tied with an exclusive start, is out. Example: startAfter(30) on age drops
// every document aged 30, since the one-key cursor ties with all of them.
bool PreparedQuery::withinCursors(const std::vector<std::string>& position) const {
    if (startKeys) {
        int c = comparePositions(position, *startKeys);
        if (c < 0 || (c == 0 && !startInclusive))
            return false;
    }
    return !pastEnd(position);
}

// Past the end, or tied with an exclusive end, is out.
bool PreparedQuery::pastEnd(const std::vector<std::string>& position) const {
    if (!endKeys)
        return false;
    int c = comparePositions(position, *endKeys);
    return c > 0 || (c == 0 && !endInclusive);
}

// Takes candidates by value and moves the chosen ones out; Ranked points into `candidates`, which
// is not resized meanwhile, so the pointers stay valid. Candidates outside the source are skipped.
std::vector<DocumentSnapshot> evaluateQuery(const PreparedQuery& query,
                                            std::vector<DocumentSnapshot> candidates) {
    struct Ranked {
        std::vector<std::string> position;
        DocumentSnapshot* document;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(candidates.size());
    for (auto& document : candidates) {
        if (!query.coversPath(document.path) || !query.matches(document))
            continue;
        auto position = query.position(document);
        if (!position || !query.withinCursors(*position))
            continue;
        ranked.push_back(Ranked{std::move(*position), &document});
    }
    // std::sort is not stable, but positions end in the unique document name, so distinct
    // documents never tie.
    std::sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
        return query.comparePositions(a.position, b.position) < 0;
    });
    // The limit cuts after sorting and before the limitToLast reversal, so it keeps the ones
    // nearest the flipped order's start.
    if (query.limit && ranked.size() > static_cast<std::size_t>(*query.limit)) {
        ranked.resize(static_cast<std::size_t>(*query.limit));
    }
    std::vector<DocumentSnapshot> result;
    result.reserve(ranked.size());
    for (auto& entry : ranked)
        result.push_back(std::move(*entry.document));
    if (query.reverseResult)
        std::reverse(result.begin(), result.end());
    return result;
}

}  // namespace platform::cloud

namespace platform::cloud {

// Keeps only the listed top-level keys; a dotted name is looked up as a literal key, and listed
// names the document lacks are skipped. Path and existence stay as they were.
DocumentSnapshot PreparedQuery::selected(DocumentSnapshot document) const {
    if (!fields)
        return document;
    EncodableMap kept;
    for (const auto& field : *fields) {
        auto found = document.data.find(EncodableValue(field));
        if (found != document.data.end())
            kept.emplace(found->first, std::move(found->second));
    }
    document.data = std::move(kept);
    return document;
}

}  // namespace platform::cloud
