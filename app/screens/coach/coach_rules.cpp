/*
 * Pure rules of the coach dashboard that turn store documents into values and never touch widgets.
 * Maps are read either through the local find, where a null value counts as missing, or through
 * DocumentReader. The functions that depend on time take it as an argument, so a count depends
 * only on its inputs.
 */
#include "app/screens/coach/coach_rules.h"

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"
#include "app/models/iso_date.h"
#include "app/models/muscle_key.h"
#include "app/models/stored_number.h"
#include "app/utils/kit/colors.h"

#include <string>
#include <unordered_map>

namespace torvel::coach {

// readableUnderWhite gives the shade of the gym's primary colour that white bar text reads on.
QColor homeBarColor(const StartUpData& look) {
    return kit::readableUnderWhite(look.primary);
}

using models::DocumentReader;

namespace {

// A stored null is treated like a missing key, so every caller's fallback covers both cases.
const cloud::EncodableValue* find(const cloud::EncodableMap& map, const char* key) {
    const auto found = map.find(cloud::EncodableValue(key));
    if (found == map.end() || found->second.isNull())
        return nullptr;
    return &found->second;
}

}  // namespace

// For example "0xFF000000" yields the hex digits "FF000000", read as 4278190080, whose low 32 bits
// become the ARGB value. "-16777216" is read as 16777216 and negated to the same 32 bits.
QColor hexToColor(const std::optional<QString>& text, const QColor& fallback) {
    if (!text || text->isEmpty())
        return fallback;
    QString digits = *text;
    bool negative = false;
    // One leading sign is allowed. A text made only of "-" leaves no digits, and the parse below
    // fails and returns the fallback.
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    bool ok = false;
    quint64 value = 0;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString hex = digits.mid(2);
        // More than 16 hex digits cannot fit in 64 bits, and "0x" with nothing after it has
        // nothing to read; both give the fallback.
        if (hex.isEmpty() || hex.size() > 16)
            return fallback;
        value = hex.toULongLong(&ok, 16);
    } else {
        // QChar::isDigit also accepts digits from other scripts, so the code-point test keeps only
        // ASCII 0–9.
        for (const QChar c : digits) {
            if (!c.isDigit() || c.unicode() > 127)
                return fallback;
        }
        value = digits.toULongLong(&ok, 10);
    }
    if (!ok)
        return fallback;
    // Two's-complement negation on the unsigned value, so a negative decimal gives the same bits
    // as a signed 32-bit colour integer.
    if (negative)
        value = ~value + 1;
    // Only the low 32 bits are kept. A wider value loses its upper bits and does not fall back.
    const auto argb = static_cast<quint32>(value & 0xFFFFFFFFu);
    return QColor::fromRgba(argb);
}

// The three rights stay false as the struct initialises them; only the texts and colours are set
// here.
StartUpData StartUpData::defaults() {
    StartUpData data;
    data.coachName = QStringLiteral("الكابتن");
    data.brandName = QStringLiteral("لوحة التحكم");
    data.primary = QColor::fromRgba(0xFF2196F3u);
    data.card = QColor::fromRgba(0xFFFF9800u);
    data.background = QColor::fromRgba(0xFFF5F5F5u);
    data.text = QColor::fromRgba(0xFF000000u);
    data.subText = QColor::fromRgba(0xFF9E9E9Eu);
    return data;
}

QString tenantIdOf(const cloud::EncodableMap& staff) {
    return DocumentReader("users", staff).text(models::user_keys::kTenantId);
}

// Everything is read into a local StartUpData before it is returned. If a reader throws, the
// caller's current value is left as it was. tenantId is taken from the argument and not read again
// from the record.
StartUpData readStartUp(const cloud::EncodableMap& staff, const QString& tenantId,
                        const cloud::EncodableMap& gym) {
    namespace user = models::user_keys;
    namespace tenant = models::tenant_keys;
    const DocumentReader coach("users", staff);
    const DocumentReader brand("tenants", gym);
    const StartUpData fallback = StartUpData::defaults();
    StartUpData data;
    data.tenantId = tenantId;
    data.coachName = coach.text(user::kName, fallback.coachName);
    data.brandName = brand.text(tenant::kBrandName, fallback.brandName);
    data.logoUrl = brand.optionalText(tenant::kLogoUrl);
    data.primary = hexToColor(brand.optionalText(tenant::kPrimaryColor), fallback.primary);
    data.card = hexToColor(brand.optionalText(tenant::kCardColor), fallback.card);
    data.background = hexToColor(brand.optionalText(tenant::kBackgroundColor), fallback.background);
    data.text = hexToColor(brand.optionalText(tenant::kTextColor), fallback.text);
    data.subText = hexToColor(brand.optionalText(tenant::kSubTextColor), fallback.subText);
    // A right needs both the gym's switch and the coach's own flag. Either one missing counts as
    // on, so only an explicit false turns the right off.
    data.canManageWorkouts =
        brand.flag(tenant::kHasWorkouts, true) && coach.flag(user::kCanManageWorkouts, true);
    data.canManageDiets = brand.flag(tenant::kHasDiets, true) && coach.flag(user::kCanManageDiets, true);
    data.canManageSupplements =
        brand.flag(tenant::kHasSupplements, true) && coach.flag(user::kCanManageSupplements, true);
    return data;
}

// A missing, null or non-boolean isActive keeps the session open; only a stored false ends it.
bool endsSession(const cloud::DocumentSnapshot& staffRecord) {
    if (!staffRecord.exists)
        return true;
    const auto& active = staffRecord.get(models::user_keys::kIsActive);
    return active.is<bool>() && !active.as<bool>();
}

// Worked example: a request 119 s old gives 119000000 µs / 60000000 = 1 whole minute, so it
// alerts; at 120 s it gives 2 and does not. A time 90 s ahead gives -1 and alerts.
bool alertsAt(const QDateTime& now, const cloud::Timestamp& requestTime) {
    const qint64 nowMicros = now.toMSecsSinceEpoch() * 1000;
    const qint64 stampMicros = requestTime.seconds * 1000000 + requestTime.nanoseconds / 1000;
    const qint64 wholeMinutes = (nowMicros - stampMicros) / 60000000;  // toward zero
    return wholeMinutes < 2;
}

// A missing or non-boolean isActive falls in the second count, so first plus second always equals
// total.
SplitCount countPlayers(const std::vector<cloud::DocumentSnapshot>& players) {
    SplitCount count;
    count.total = static_cast<qint64>(players.size());
    for (const auto& player : players) {
        const auto& active = player.get(models::user_keys::kIsActive);
        if (active.is<bool>() && active.as<bool>())
            ++count.first;
    }
    count.second = count.total - count.first;
    return count;
}

// total counts every plan, including those skipped below for an unreadable start or duration.
// first plus second can therefore be less than total.
SplitCount countPlans(const std::vector<cloud::DocumentSnapshot>& plans, const QDateTime& now) {
    SplitCount count;
    count.total = static_cast<qint64>(plans.size());
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // Reading a start costs a pattern match and a local-time conversion, and plans handed out together share
    // their start: each distinct text is read once per count.
    struct Start {
        QDateTime time;
        qint64 ms = 0;
    };
    // Failed parses are cached as nullopt too, so an unreadable text is also parsed only once per
    // call.
    std::unordered_map<std::string, std::optional<Start>> starts;
    for (const auto& plan : plans) {
        const cloud::EncodableValue* start = find(plan.data, "startDate");
        if (start == nullptr || !start->is<std::string>())
            continue;
        const std::string& text = start->as<std::string>();
        auto known = starts.find(text);
        if (known == starts.end()) {
            std::optional<Start> read;
            if (auto parsed = models::parseIsoText(QString::fromStdString(text)))
                read = Start{*parsed, parsed->toMSecsSinceEpoch()};
            known = starts.emplace(text, std::move(read)).first;
        }
        const std::optional<Start>& begun = known->second;
        if (!begun)
            continue;  // an unreadable start is neither valid nor expired
        // Thirty days applies when duration is missing or is neither an integer nor a real, for
        // example a text.
        qint64 days = 30;
        if (const cloud::EncodableValue* duration = find(plan.data, "duration")) {
            if (duration->is<std::int64_t>() || duration->is<double>()) {
                // A real is cut to its whole days; one that is no count at all (NaN, endless, beyond any
                // date) leaves the plan's end unknown, like an unreadable start.
                const auto whole = models::storedWholeNumber(*duration, true);
                if (!whole)
                    continue;
                days = *whole;
            }
        }
        // The end is the start plus whole days of 24 hours, as instants; past the range of milliseconds it
        // is what the date arithmetic makes of it.
        bool valid = false;
        qint64 span = 0;
        qint64 endMs = 0;
        // Worked example: 30 days gives a span of 30 × 86400000 = 2592000000 ms, and the plan
        // counts as valid while now is earlier than start plus that span. The QDateTime branch
        // below handles only an overflow of this arithmetic.
        if (!__builtin_mul_overflow(days, qint64{24 * 3600 * 1000}, &span) &&
            !__builtin_add_overflow(begun->ms, span, &endMs)) {
            valid = nowMs < endMs;
        } else {
            valid = now < begun->time.addSecs(days * 24 * 3600);
        }
        if (valid)
            ++count.first;
        else
            ++count.second;
    }
    return count;
}

// A linear search over the rows keeps each key where it first appeared, at a cost of exercises
// times distinct keys.
QList<QPair<QString, int>> muscleTable(const std::vector<cloud::DocumentSnapshot>& exercises) {
    QList<QPair<QString, int>> table;
    for (const auto& exercise : exercises) {
        const QString key = models::muscleKeyOf(exercise.data);
        auto it = std::find_if(table.begin(), table.end(), [&](const auto& row) { return row.first == key; });
        if (it == table.end())
            table.append({key, 1});
        else
            ++it->second;
    }
    return table;
}

QString textField(const cloud::EncodableMap& map, const char* key, const QString& fallback) {
    const cloud::EncodableValue* value = find(map, key);
    return value != nullptr && value->is<std::string>() ? QString::fromStdString(value->as<std::string>())
                                                        : fallback;
}

// Only the stored fields are lower-cased here. A missing name or phone reads as empty text, which
// a non-empty query never matches.
bool matchesSearch(const cloud::EncodableMap& player, const QString& query) {
    if (query.isEmpty())
        return true;
    return textField(player, "name").toLower().contains(query) ||
           textField(player, "phone").toLower().contains(query);
}

// When the first UTF-16 unit is a high surrogate, both units of the pair are taken, so toUpper
// gets a whole code point.
QString initialOf(const QString& name) {
    if (name.isEmpty())
        return QString();
    // A whole character, also outside the basic plane.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

}  // namespace torvel::coach
