/*
 * Turns a prepared query into the SQL statements the backend runs over the docs table. Each filter
 * becomes a condition that keeps every document of the answer and, where a typed column or a jsonb
 * comparison decides exactly, nothing more. planPgQuery joins these conditions behind the source
 * test, then adds a count(*) when every filter is exact and no cursor is set, and a page ordered
 * by path or by one typed column when a limit is set, with the cursors turned into bounds. Cursor
 * keys are read back from their order-key bytes by decodeValueKey, and every parameter is numbered
 * by one Builder whose copies keep the numbers already used.
 */
#include "platform/cloud/server/db/pg_query.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/cloud/rpc/jsonb_codec.h"
#include "platform/cloud/store/value_key.h"

namespace platform::cloud {

// Times come out as whole microseconds since the Unix epoch in bigint, and data as the jsonb's
// text, so no timestamptz text has to be parsed.
const char* const kPgDocumentColumns =
    "path, data::text, (extract(epoch FROM create_time) * 1000000)::bigint, "
    "(extract(epoch FROM update_time) * 1000000)::bigint";

namespace {

enum class ColumnType { Text, Float, Bool };

// Ties a top-level document field to the generated column holding it and to the one value kind
// that column takes; a document holding the field with another kind leaves the column NULL.
struct TypedColumn {
    const char* field;
    const char* column;
    ColumnType type;
};

// The schema's typed columns (schema/002_documents.sql).
constexpr TypedColumn kTypedColumns[] = {
    {"email", "f_email", ColumnType::Text},
    {"createdAt", "f_created_at", ColumnType::Text},
    {"brandName", "f_brand_name", ColumnType::Text},
    {"tenantId", "f_tenant_id", ColumnType::Text},
    {"role", "f_role", ColumnType::Text},
    {"branch", "f_branch", ColumnType::Text},
    {"coachId", "f_coach_id", ColumnType::Text},
    {"joinedAt", "f_joined_at", ColumnType::Text},
    {"isActive", "f_is_active", ColumnType::Bool},
    {"goal", "f_goal", ColumnType::Text},
    {"playerId", "f_player_id", ColumnType::Text},
    {"startDate", "f_start_date", ColumnType::Text},
    {"updatedAt", "f_updated_at", ColumnType::Text},
    {"priority", "f_priority", ColumnType::Float},
    {"targetTenantId", "f_target_tenant_id", ColumnType::Text},
};

// A linear search over the fifteen entries that matches the field name exactly; any field without
// a column gives nullptr, dotted fields included.
const TypedColumn* typedColumn(const std::string& field) {
    for (const auto& column : kTypedColumns) {
        if (field == column.field)
            return &column;
    }
    return nullptr;
}

// The store's value class for a column's values, used both to test a filter value and to place a
// cursor value of another class above or below every row.
ValueClass classOf(ColumnType type) {
    switch (type) {
        case ColumnType::Text:
            return ValueClass::String;
        case ColumnType::Float:
            return ValueClass::Number;
        case ColumnType::Bool:
            return ValueClass::Boolean;
    }
    return ValueClass::Invalid;
}

bool isRange(FilterOp op) {
    return op == FilterOp::Less || op == FilterOp::LessOrEqual || op == FilterOp::Greater ||
           op == FilterOp::GreaterOrEqual;
}

// The document-name pseudo-field and dotted paths have neither a typed column nor a single
// top-level jsonb key, so only other names are looked up or compared through data -> field.
bool isTopLevel(const std::string& field) {
    return field != kDocumentIdField && field.find('.') == std::string::npos;
}

// Below 2^53 a float8 holds every number exactly, so a comparison of the column with it is exact.
bool exactInFloat(const EncodableValue& value) {
    // Infinities compare exactly, while NaN never does and is refused.
    if (const auto* d = value.getIf<double>())
        return std::isinf(*d) || (!std::isnan(*d) && std::fabs(*d) < 9007199254740992.0);
    // For example, the int 2^53 + 1 is refused: as float8 it rounds to 2^53, and a comparison
    // against it would also match documents holding 2^53.
    if (const auto* i = value.getIf<std::int64_t>())
        return *i > -9007199254740992LL && *i < 9007199254740992LL;
    return false;
}

// %.17g gives enough significant digits for the text to parse back to the same double, and
// infinities take the spellings that PostgreSQL's float8 input accepts.
std::string floatText(double value) {
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Ints are widened to double, which rounds those beyond 2^53; callers judge exactness separately
// with exactInFloat.
double asDouble(const EncodableValue& value) {
    return value.is<double>() ? value.as<double>() : static_cast<double>(value.as<std::int64_t>());
}

// A value as the text of a typed column's parameter.
std::string columnText(const EncodableValue& value, ColumnType type) {
    switch (type) {
        case ColumnType::Text:
            return value.as<std::string>();
        case ColumnType::Float:
            return floatText(asDouble(value));
        case ColumnType::Bool:
            return value.as<bool>() ? "t" : "f";
    }
    return {};
}

// Reads eight bytes from `at` as one big-endian word; the caller checks beforehand that the key is
// long enough.
std::uint64_t readBigEndian(const std::string& key, std::size_t at) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i)
        bits = (bits << 8) | static_cast<unsigned char>(key[at + i]);
    return bits;
}

// The value of an order key (value_key.h) of the kinds a typed column holds; nullopt for other kinds, NaN
// and ints a double cannot hold.
std::optional<EncodableValue> decodeValueKey(const std::string& key) {
    if (key.empty())
        return std::nullopt;
    // The first byte is the value class and the rest is that class's encoding.
    switch (static_cast<ValueClass>(static_cast<unsigned char>(key[0]))) {
        case ValueClass::Null:
            return EncodableValue();
        case ValueClass::Boolean:
            if (key.size() != 2)
                return std::nullopt;
            return EncodableValue(key[1] != 0);
        case ValueClass::Number: {
            if (key.size() != 17)
                return std::nullopt;
            std::uint64_t bits = readBigEndian(key, 1);
            // This undoes the order transform: a set top bit marks a non-negative value whose sign
            // bit was flipped, and a clear one marks a negative value whose bits were all
            // inverted.
            bits = (bits & (std::uint64_t{1} << 63)) ? bits ^ (std::uint64_t{1} << 63) : ~bits;
            // The second word, with its top bit flipped, must be zero; anything else is a value
            // the double alone does not hold.
            auto remainder = readBigEndian(key, 9) ^ (std::uint64_t{1} << 63);
            if (remainder != 0)
                return std::nullopt;
            return EncodableValue(std::bit_cast<double>(bits));
        }
        case ValueClass::String: {
            std::string text;
            // Each zero byte of the text is written as 0x00 0xFF, and the text ends with 0x00
            // 0x01, which must be the key's last two bytes. For example, the class byte followed
            // by 'a', 'b', 0x00, 0x01 decodes to "ab". A key with no terminator yields nullopt.
            for (std::size_t i = 1; i + 1 < key.size(); ++i) {
                if (key[i] != '\0') {
                    text.push_back(key[i]);
                } else if (key[i + 1] == '\xFF') {
                    text.push_back('\0');
                    ++i;
                } else {
                    return i + 2 == key.size() && key[i + 1] == '\1' ? std::optional(EncodableValue(text))
                                                                     : std::nullopt;
                }
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::string> decodePathKey(const std::string& key) {
    // A path key carries no class byte of its own, so one is prepended to decode it as a text.
    auto value = decodeValueKey(std::string(1, static_cast<char>(ValueClass::String)) + key);
    if (!value)
        return std::nullopt;
    return value->as<std::string>();
}

// Collects parameters in order and hands back their placeholders, numbered from $1. A copy carries
// on the numbering of the conditions already built, which is why each alternative statement starts
// from a copy of the filters' builder and not from a fresh one.
class Builder {
  public:
    std::string param(PgParam value) {
        m_params.push_back(std::move(value));
        return "$" + std::to_string(m_params.size());
    }
    std::vector<PgParam> take() { return std::move(m_params); }
    const std::vector<PgParam>& params() const { return m_params; }

  private:
    std::vector<PgParam> m_params;
};

// With `superset`, a strict bound is loosened to include equality for a float bound that may have
// been rounded, so a document equal to the rounded bound is kept for the store to decide.
// Operators other than the four ranges give =.
const char* sqlOperator(FilterOp op, bool superset) {
    switch (op) {
        case FilterOp::Less:
            return superset ? "<=" : "<";
        case FilterOp::LessOrEqual:
            return "<=";
        case FilterOp::Greater:
            return superset ? ">=" : ">";
        case FilterOp::GreaterOrEqual:
            return ">=";
        default:
            return "=";
    }
}

// `exact` is set only when the SQL condition matches the filter exactly; the whole plan may count
// and page in SQL only if every condition is exact.
struct Condition {
    std::string sql;  // empty: SQL does not narrow by this filter
    bool exact = false;
};

// A condition no document of the answer fails; exact when it is also one every matching document passes.
Condition translate(const Filter& filter, Builder& builder) {
    const EncodableValue& value = filter.value;
    // The document name is the path column itself, so its equalities, memberships and text ranges
    // are decided exactly by comparing paths. A range against a non-text value gives no condition.
    if (filter.field == kDocumentIdField) {
        auto paths = [&](const EncodableList& list) {
            std::vector<std::string> items;
            for (const auto& item : list)
                items.push_back(item.as<std::string>());
            return builder.param(pgArrayLiteral(items)) + "::text[]";
        };
        switch (filter.op) {
            case FilterOp::Equal:
                return {"path = " + builder.param(value.as<std::string>()), true};
            case FilterOp::NotEqual:
                return {"path <> " + builder.param(value.as<std::string>()), true};
            case FilterOp::In:
                return {"path = ANY(" + paths(value.as<EncodableList>()) + ")", true};
            case FilterOp::NotIn:
                return {"path <> ALL(" + paths(value.as<EncodableList>()) + ")", true};
            default:
                if (isRange(filter.op) && value.is<std::string>())
                    return {"path " + std::string(sqlOperator(filter.op, false)) + " " +
                                builder.param(value.as<std::string>()),
                            true};
                return {};
        }
    }
    // Dotted fields narrow nothing here.
    if (!isTopLevel(filter.field))
        return {};
    const TypedColumn* column = typedColumn(filter.field);
    // A value fits a column when it has the column's class, is not NaN for a float column and, for
    // a text column, passes jsonbCanHoldText.
    auto holdsColumnType = [&](const EncodableValue& v) {
        if (!column || valueClass(v) != classOf(column->type))
            return false;
        if (column->type == ColumnType::Float) {
            if (v.is<double>() && std::isnan(v.as<double>()))
                return false;
        }
        if (column->type == ColumnType::Text)
            return jsonbCanHoldText(v.as<std::string>());
        return true;
    };
    // Equality and ranges on a fitting value compare the typed column, and booleans take equality
    // only. An inexact float bound loosens the operator and marks the condition inexact: priority
    // < 2^53 + 1 becomes f_priority <= the rounded bound.
    if (column && (filter.op == FilterOp::Equal || isRange(filter.op)) && holdsColumnType(value) &&
        !(column->type == ColumnType::Bool && isRange(filter.op))) {
        bool exact = column->type != ColumnType::Float || exactInFloat(value);
        return {std::string(column->column) + " " + sqlOperator(filter.op, !exact) + " " +
                    builder.param(columnText(value, column->type)),
                exact};
    }
    // Membership uses ANY over an array parameter cast to the column's type, and only when every
    // item fits; a single inexact float item makes the whole condition inexact.
    if (column && filter.op == FilterOp::In) {
        const auto& list = value.as<EncodableList>();
        bool all = std::all_of(list.begin(), list.end(), holdsColumnType);
        if (all) {
            bool exact =
                column->type != ColumnType::Float || std::all_of(list.begin(), list.end(), exactInFloat);
            std::vector<std::string> items;
            for (const auto& item : list)
                items.push_back(columnText(item, column->type));
            const char* type = column->type == ColumnType::Text    ? "::text[]"
                               : column->type == ColumnType::Float ? "::float8[]"
                                                                   : "::boolean[]";
            return {
                std::string(column->column) + " = ANY(" + builder.param(pgArrayLiteral(items)) + type + ")",
                exact};
        }
    }
    // Texts, flags and null equal only themselves, in jsonb as in the store.
    auto plain = [](const EncodableValue& v) { return v.isNull() || v.is<bool>() || v.is<std::string>(); };
    // Otherwise, equality on a null, flag or text compares the field's jsonb directly with the
    // encoded value; numbers are not compared this way.
    if (filter.op == FilterOp::Equal && plain(value)) {
        auto json = encodeJsonbValue(value);
        return {"data -> " + builder.param(filter.field) + " = " + builder.param(*json) + "::jsonb", true};
    }
    if (filter.op == FilterOp::In) {
        const auto& list = value.as<EncodableList>();
        if (std::all_of(list.begin(), list.end(), plain)) {
            std::vector<std::string> items;
            for (const auto& item : list)
                items.push_back(*encodeJsonbValue(item));
            return {"data -> " + builder.param(filter.field) + " = ANY(" +
                        builder.param(pgArrayLiteral(items)) + "::jsonb[])",
                    true};
        }
    }
    // Inequalities and anything else narrow nothing: the condition is empty and not exact.
    return {};
}

// Whether a document holds a field (dotted or not).
std::string presence(const std::string& field, Builder& builder) {
    // A top-level field uses jsonb's key test. A dotted one is split at each dot into a path
    // array, so a.b.c becomes {a,b,c}, and #> must find a value there; a JSON null there still
    // counts, since #> returns it as a jsonb null rather than an SQL NULL.
    if (isTopLevel(field))
        return "data ? " + builder.param(field);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = field.find('.', start);
        parts.push_back(field.substr(start, dot == std::string::npos ? dot : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return "data #> " + builder.param(pgArrayLiteral(parts)) + "::text[] IS NOT NULL";
}

// Bounds a cursor puts on the column an ordered page walks: "" for none, "false" when no document of the
// column's type lies within it, nullopt when SQL cannot say exactly.
std::optional<std::string> cursorBound(const std::vector<std::string>& keys, bool inclusive, bool lower,
                                       const TypedColumn& column, Builder& builder) {
    // keys[0] is the ordered field's value key; a value that does not decode leaves the bound to
    // the store.
    auto value = decodeValueKey(keys[0]);
    if (!value)
        return std::nullopt;
    ValueClass own = classOf(column.type);
    ValueClass cls = valueClass(*value);
    // Example: on an ascending page over a text column, take a cursor value whose class sorts
    // below strings. Every row lies above it, so the lower bound adds nothing; as an upper bound
    // it would leave no row.
    if (cls != own) {
        // Every value of the column lies on one side of a value of another type.
        bool columnAbove = own > cls;
        return columnAbove == lower ? std::string() : std::string("false");
    }
    // A possibly rounded float bound, or any boolean bound, is left unbounded in SQL.
    if (column.type == ColumnType::Float && !exactInFloat(*value))
        return std::nullopt;
    if (column.type == ColumnType::Bool)
        return std::nullopt;
    std::string op = lower ? ">" : "<";
    std::string bound = builder.param(columnText(*value, column.type));
    // With the value alone, the bound is on the column. With the name's key as well, the row
    // comparison (column, path) breaks ties by path just as the ORDER BY does. More than two keys
    // cannot be expressed.
    if (keys.size() == 1)
        return std::string(column.column) + " " + op + (inclusive ? "=" : "") + " " + bound;
    auto path = decodePathKey(keys[1]);
    if (!path || keys.size() > 2)
        return std::nullopt;
    return "(" + std::string(column.column) + ", path) " + op + (inclusive ? "=" : "") + " (" + bound + ", " +
           builder.param(*path) + ")";
}

// Joins the non-empty conditions with AND; when none is left it gives true, so the WHERE clause
// stays valid.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        out += out.empty() ? part : " AND " + part;
    }
    return out.empty() ? "true" : out;
}

}  // namespace

const char* pgTypedColumn(const std::string& field) {
    const TypedColumn* column = typedColumn(field);
    return column ? column->column : nullptr;
}

PgQueryPlan planPgQuery(const PreparedQuery& query) {
    PgQueryPlan plan;
    Builder builder;
    // The source is matched by collection id for a group query and by parent otherwise; its
    // parameter is always $1.
    std::vector<std::string> conditions{(query.group ? "collection_id = " : "parent = ") +
                                        builder.param(query.source)};
    // A single inexact filter leaves the answer to the store, so the plan then gets neither a
    // count nor a page in SQL.
    bool exact = true;
    for (const auto& filter : query.filters) {
        Condition condition = translate(filter, builder);
        conditions.push_back(condition.sql);
        exact = exact && condition.exact;
    }
    // shared keeps only the filters' parameters for the fallback statement, because the builder
    // copies below add their own.
    const std::vector<PgParam> shared = builder.params();
    const std::string select = std::string("SELECT ") + kPgDocumentColumns + " FROM docs WHERE ";

    // With exact filters and no cursors, count(*) gives the size of the answer before the limit.
    // It also requires each ordered field to be present, except the name and any field a filter
    // already names, as the ordered answer holds only documents that have it.
    if (exact && !query.startKeys && !query.endKeys) {
        Builder counting = builder;
        std::vector<std::string> counted = conditions;
        for (const auto& order : query.orderBys) {
            bool filtered = std::any_of(query.filters.begin(), query.filters.end(),
                                        [&](const Filter& filter) { return filter.field == order.field; });
            if (order.field != kDocumentIdField && !filtered)
                counted.push_back(presence(order.field, counting));
        }
        plan.count = PgStatement{"SELECT count(*) FROM docs WHERE " + join(counted), counting.take()};
    }

    // The front of orderBys is read unconditionally, so a prepared query carries at least one
    // order.
    const OrderBy& first = query.orderBys.front();
    const char* direction = first.direction == Direction::Ascending ? " ASC" : " DESC";
    bool ascending = first.direction == Direction::Ascending;
    std::string limit = query.limit ? " LIMIT " + std::to_string(*query.limit) : std::string();
    // A single order is by the name. Each cursor's first key decodes to a path and becomes a bound
    // on path; a start bound is the lower one when ascending and the upper one when descending, so
    // starting after x on a descending page gives path < x. A key that does not decode falls
    // through to the plans below.
    if (exact && query.limit && query.orderBys.size() == 1) {
        // By name alone.
        Builder page = builder;
        std::vector<std::string> bounded = conditions;
        bool ok = true;
        for (auto [keys, inclusive, lower] : {std::tuple{&query.startKeys, query.startInclusive, ascending},
                                              std::tuple{&query.endKeys, query.endInclusive, !ascending}}) {
            if (!*keys || (*keys)->empty())
                continue;
            auto path = decodePathKey((*keys)->front());
            if (!path) {
                ok = false;
                break;
            }
            bounded.push_back(std::string("path ") + (lower ? ">" : "<") + (inclusive ? "=" : "") + " " +
                              page.param(*path));
        }
        if (ok) {
            plan.reads.push_back(
                PgStatement{select + join(bounded) + " ORDER BY path" + direction + limit, page.take()});
            return plan;
        }
    }
    const TypedColumn* column = isTopLevel(first.field) ? typedColumn(first.field) : nullptr;
    // Two orders in one direction, the first on a typed column, page on that column. Rows where
    // the column is NULL are left to the second statement.
    if (exact && query.limit && column && query.orderBys.size() == 2 &&
        query.orderBys[1].direction == first.direction) {
        Builder page = builder;
        std::vector<std::string> bounded = conditions;
        bounded.push_back(std::string(column->column) + " IS NOT NULL");
        bool ok = true;
        for (auto [keys, inclusive, lower] : {std::tuple{&query.startKeys, query.startInclusive, ascending},
                                              std::tuple{&query.endKeys, query.endInclusive, !ascending}}) {
            if (!*keys || (*keys)->empty())
                continue;
            auto bound = cursorBound(**keys, inclusive, lower, *column, page);
            if (!bound) {
                ok = false;
                break;
            }
            bounded.push_back(*bound);
        }
        if (ok) {
            // Ints beyond 2^53 may share a float8: their exact values order them.
            std::string exactly = column->type == ColumnType::Float
                                      ? ", doc_number(data -> " + page.param(first.field) + ")" + direction
                                      : std::string();
            plan.reads.push_back(PgStatement{select + join(bounded) + " ORDER BY " + column->column +
                                                 direction + exactly + ", path" + direction + limit,
                                             page.take()});
            // Documents holding the field with another type: none when a filter keeps to the column's type.
            // The schema's docs_other_types index holds these alone, so this reads them, not the collection.
            bool typed = std::any_of(query.filters.begin(), query.filters.end(), [&](const Filter& filter) {
                // Translates into a scratch builder only to learn whether the filter on the
                // ordered field became a typed-column condition; its parameters are thrown away.
                Builder scratch;
                return filter.field == first.field &&
                       translate(filter, scratch).sql.rfind(std::string(column->column) + " ", 0) == 0;
            });
            // The second statement has no order and no limit: it reads every document of the
            // source holding the field with another type, and the store places them around the
            // page.
            if (!typed) {
                Builder others(builder);
                std::vector<std::string> rest = conditions;
                rest.push_back(std::string(column->column) + " IS NULL");
                rest.push_back(presence(first.field, others));
                plan.reads.push_back(PgStatement{select + join(rest), others.take()});
            }
            return plan;
        }
    }
    // Otherwise, one unordered, unlimited statement over the filters alone is run, and the store's
    // rules order, bound and limit the result.
    plan.reads.push_back(PgStatement{select + join(conditions), shared});
    return plan;
}

}  // namespace platform::cloud
