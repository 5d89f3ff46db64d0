#pragma once
// The values that travel over channels: null, bool, 64-bit integer, double, UTF-8 text, bytes, timestamp,
// list, map, and the document store's write sentinels. Integers and doubles stay apart, as do null and
// a missing key (a map simply lacks it).

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform::engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;
using Bytes = std::vector<std::uint8_t>;

// A point in time: seconds since the Unix epoch and nanoseconds within the second (0..999,999,999).
struct Timestamp {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;

    static Timestamp fromMilliseconds(std::int64_t milliseconds);
    // Milliseconds since the epoch, clamped to the range of std::int64_t.
    std::int64_t toMilliseconds() const;
    auto operator<=>(const Timestamp&) const = default;
};

// A write that the store resolves when it applies it, instead of a literal value.
struct WriteSentinel {
    enum class Kind : std::uint8_t {
        ServerTimestamp = 0,
        Increment = 1,  // operands: one int or double
        DeleteField = 2,
        ArrayUnion = 3,   // operands: the elements to add
        ArrayRemove = 4,  // operands: the elements to remove
        // Only in a check (the store's verify write): the field holds a number below the one at another
        // field path of the same document. Operands: that path, and the number it counts as when missing.
        BelowField = 5,
    };
    Kind kind = Kind::ServerTimestamp;
    EncodableList operands;

    bool operator==(const WriteSentinel& other) const;
    bool operator<(const WriteSentinel& other) const;
};

using EncodableVariant = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes,
                                      Timestamp, EncodableList, EncodableMap, WriteSentinel>;

// Holds the variant rather than deriving from it, so that the standard library's own comparisons of
// variants never enter overload resolution for these values.
class EncodableValue {
  public:
    EncodableValue() = default;
    EncodableValue(std::monostate) {}
    EncodableValue(bool value) : m_value(value) {}
    EncodableValue(int value) : m_value(static_cast<std::int64_t>(value)) {}
    EncodableValue(std::int64_t value) : m_value(value) {}
    EncodableValue(double value) : m_value(value) {}
    EncodableValue(const char* text) : m_value(std::string(text)) {}
    EncodableValue(std::string text) : m_value(std::move(text)) {}
    EncodableValue(Bytes bytes) : m_value(std::move(bytes)) {}
    EncodableValue(Timestamp time) : m_value(time) {}
    EncodableValue(EncodableList list) : m_value(std::move(list)) {}
    EncodableValue(EncodableMap map) : m_value(std::move(map)) {}
    EncodableValue(WriteSentinel sentinel) : m_value(std::move(sentinel)) {}

    std::size_t index() const { return m_value.index(); }
    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(m_value);
    }
    template <typename T>
    const T& as() const {
        return std::get<T>(m_value);
    }
    template <typename T>
    T& as() {
        return std::get<T>(m_value);
    }
    template <typename T>
    const T* getIf() const {
        return std::get_if<T>(&m_value);
    }
    template <typename T>
    T* getIf() {
        return std::get_if<T>(&m_value);
    }
    const EncodableVariant& variant() const { return m_value; }

    // The value under a text key of a map, or null when this is no map or lacks the key.
    const EncodableValue& operator[](const std::string& key) const;

    // Orders values of different kinds by kind, values of one kind by value; doubles by their bits'
    // total order, so that maps stay well ordered whatever they hold (NaN included).
    bool operator<(const EncodableValue& other) const;
    bool operator==(const EncodableValue& other) const;

  private:
    EncodableVariant m_value;
};

// Total order of values: by kind first, then by value.
int compareValues(const EncodableValue& a, const EncodableValue& b);

// The name of a value's kind, for messages ("int", "double", "string", ...).
const char* kindName(const EncodableValue& value);

}  // namespace platform::engine
