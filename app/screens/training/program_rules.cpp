/*
 * Holds the plain rules behind program building: canonical set-type names and their colours,
 * blocks of consecutive exercises sharing a superSetId, clamped course numbers, the span in which
 * a program counts as running, and grouping edits on a builder day. It also turns drafts into JSON
 * text and back. encodeDraft writes members by hand so days keep their order. decodeDraft parses
 * the text twice: the DayMemberOrder SAX handler records the written order of the day members, and
 * a Json tree supplies their values, read in that recorded order. Every decoding failure is caught
 * and reported as a message with nullopt.
 */
#include "app/screens/training/program_rules.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/services/quota_rules.h"
#include "app/utils/kit/colors.h"

namespace torvel::training {

namespace {

// Objects keyed for lookup in logarithmic time; the order of the draft's day members is read apart.
using Json = nlohmann::json;

QString fromJsonText(const Json& value, const char* what) {
    if (!value.is_string())
        throw std::runtime_error(std::string(what) + " is not text");
    return QString::fromStdString(value.get<std::string>());
}

// A day the program can have, named in its plain decimal form ("0" to "29").
int dayIndexOf(const std::string& name) {
    bool ok = false;
    // The round trip through QString::number rejects forms toInt accepts but that are not plain,
    // such as "07" or "+7".
    const int index = QString::fromStdString(name).toInt(&ok);
    if (!ok || index < 0 || index >= kMaxTrainingDays ||
        QString::number(index) != QString::fromStdString(name))
        throw std::runtime_error("day \"" + name.substr(0, 40) + "\" is not a day of the program");
    return index;
}

// The names of the members of the draft's "dayTitles" and "daysData" objects, in the order written (the
// keyed objects of the parsed draft keep no order).
class DayMemberOrder : public nlohmann::json_sax<Json> {
  public:
    // These lists keep every name in written order, repeats included; decodeDraft rejects repeats.
    std::vector<std::string> titles;
    std::vector<std::string> days;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // The top object is depth 1, so keys there are draft members and keys at depth 2 are day
    // names; arrays also count, so keys inside exercise objects (depth 4) are ignored.
    bool start_object(std::size_t) override { return ++m_depth, true; }
    bool end_object() override { return --m_depth, true; }
    bool start_array(std::size_t) override { return ++m_depth, true; }
    bool end_array() override { return --m_depth, true; }
    bool key(string_t& name) override {
        if (m_depth == 1)
            m_member = name;
        else if (m_depth == 2 && m_member == "dayTitles")
            titles.push_back(name);
        else if (m_depth == 2 && m_member == "daysData")
            days.push_back(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // Throwing makes a malformed draft fail inside sax_parse and reach decodeDraft's catch
        // with the library's message.
        throw std::runtime_error(error.what());
    }

  private:
    int m_depth = 0;
    std::string m_member;
};

// Appends `"name":value` to an object being written, with a comma before all but the first member.
void appendMember(std::string& out, bool& first, const std::string& name, const std::string& value) {
    // std::exchange returns the old flag and clears it, so only the first member goes without a
    // leading comma.
    if (!std::exchange(first, false))
        out += ',';
    // The name passes through Json so it is quoted and escaped like any JSON string.
    out += Json(name).dump();
    out += ':';
    out += value;
}

std::string exerciseJson(const WorkoutExercise& exercise) {
    Json reps = Json::array();
    for (const auto& rep : exercise.repsPerSet)
        reps.push_back(rep.toStdString());
    std::string out = "{";
    bool first = true;
    appendMember(out, first, "exerciseName", Json(exercise.exerciseName.toStdString()).dump());
    appendMember(out, first, "exerciseId", Json(exercise.exerciseId.toStdString()).dump());
    appendMember(out, first, "repsPerSet", reps.dump());
    appendMember(out, first, "notes", Json(exercise.notes.toStdString()).dump());
    appendMember(out, first, "type", Json(exercise.type.toStdString()).dump());
    // An absent superSetId is written as null and a present one as a number; exerciseFromJson
    // reads both back.
    appendMember(out, first, "superSetId", exercise.superSetId ? Json(*exercise.superSetId).dump() : "null");
    return out + '}';
}

// As WorkoutExercise::fromMap reads a stored entry: missing or null keys take their defaults; a value of
// another kind fails.
WorkoutExercise exerciseFromJson(const Json& object) {
    if (!object.is_object())
        throw std::runtime_error("an exercise is not an object");
    // A missing or null key gives the fallback; a key holding anything but text throws through
    // fromJsonText.
    auto text = [&](const char* key, const QString& fallback) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return fallback;
        return fromJsonText(*it, key);
    };
    WorkoutExercise exercise;
    exercise.exerciseName = text("exerciseName", {});
    exercise.exerciseId = text("exerciseId", {});
    exercise.notes = text("notes", {});
    exercise.type = text("type", QStringLiteral("Normal"));
    if (auto it = object.find("repsPerSet"); it != object.end() && !it->is_null()) {
        if (!it->is_array())
            throw std::runtime_error("repsPerSet is not a list");
        for (const auto& rep : *it)
            exercise.repsPerSet << fromJsonText(rep, "a rep");
    }
    if (auto it = object.find("superSetId"); it != object.end() && !it->is_null()) {
        // Only whole JSON numbers are accepted, so 3.0 or "3" fails the draft.
        if (!it->is_number_integer())
            throw std::runtime_error("superSetId is not a whole number");
        exercise.superSetId = it->get<qint64>();
    }
    return exercise;
}

}  // namespace

QString canonicalSetType(const QString& type) {
    // " Warm-Up " becomes "warm_up" and then "warmup"; "Drop Set" becomes "drop_set".
    QString key = type.trimmed().toLower();
    key.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('-'), QLatin1Char('_'));
    if (key == QStringLiteral("warm_up"))
        key = QStringLiteral("warmup");
    return key;
}

QColor setTypeColor(const QString& type) {
    const QString key = canonicalSetType(type);
    if (key == QStringLiteral("super_set"))
        return kit::red();
    if (key == QStringLiteral("drop_set"))
        return kit::orange();
    if (key == QStringLiteral("pyramid"))
        return kit::purple();
    if (key == QStringLiteral("circuit"))
        return kit::green();
    if (key == QStringLiteral("failure"))
        return kit::withAlpha(kit::black(), 0.87);
    if (key == QStringLiteral("warmup"))
        return kit::grey();
    // Normal and any unrecognised type fall through to blue.
    return kit::blue();
}

bool isNormalSetType(const QString& type) {
    return type.toLower() == QStringLiteral("normal") || type == QStringLiteral("عادي");
}

QString setTypeLabelKey(const QString& type) {
    // "Super Set" gives "type_super_set".
    return QStringLiteral("type_") + canonicalSetType(type);
}

const QStringList& setTypeKeys() {
    static const QStringList keys{"normal",   "drop_set", "pyramid",   "temp_rest", "tempo",     "failure",
                                  "max_reps", "warmup",   "super_set", "tri_set",   "giant_set", "circuit"};
    return keys;
}

const QStringList& groupTypeKeys() {
    static const QStringList keys{"super_set", "tri_set", "giant_set", "circuit"};
    return keys;
}

QList<Block> exerciseBlocks(const QList<WorkoutExercise>& exercises) {
    QList<Block> blocks;
    for (int i = 0; i < exercises.size();) {
        // A block starts at i with one exercise and grows only over consecutive exercises with the
        // same superSetId. Ids [none, 5, 5, 7, 5] give blocks at 0 (1), 1 (2), 3 (1) and 4 (1);
        // the last 5 is not joined to the earlier pair.
        Block block{i, 1};
        const auto id = exercises[i].superSetId;
        if (id) {
            while (i + block.count < exercises.size() && exercises[i + block.count].superSetId == id)
                ++block.count;
        }
        blocks << block;
        i += block.count;
    }
    return blocks;
}

QString joinedReps(const QStringList& reps) {
    return reps.join(QStringLiteral(" - "));
}

CourseNumbers readCourseNumbers(const QString& duration, const QString& trainingDays,
                                const QString& restDays) {
    auto read = [](const QString& text, qint64 fallback, qint64 most) {
        // Text that parseWholeNumber cannot read takes the fallback, and every result is clamped
        // to at least 1: a duration of "0" becomes 1, "abc" becomes 30.
        return static_cast<int>(std::clamp<qint64>(parseWholeNumber(text).value_or(fallback), 1, most));
    };
    return CourseNumbers{read(duration, 30, kMaxDuration), read(trainingDays, 1, kMaxTrainingDays),
                         read(restDays, 1, kMaxRestDays)};
}

ProgramSpan programSpan(const QDateTime& start, std::optional<qint64> duration, const QDateTime& now) {
    ProgramSpan span;
    span.start = start;
    // The end lies the given number of whole days after the start, or kDefaultProgramDays when no
    // duration is stored.
    span.end = start.addSecs(duration.value_or(kDefaultProgramDays) * 24 * 3600);
    // The program counts as running from 24 hours before its start to 24 hours after its end, both
    // bounds exclusive.
    span.running = now > start.addSecs(-24 * 3600) && now < span.end.addSecs(24 * 3600);
    return span;
}

QList<WorkoutExercise> exercisesOf(const DayEntries& day) {
    QList<WorkoutExercise> list;
    list.reserve(day.size());
    for (const auto& entry : day)
        list << entry.exercise;
    return list;
}

bool applyGrouping(DayEntries& day, const QList<quint64>& tickedUids, const QString& type, qint64 groupId) {
    QList<int> positions;
    for (int i = 0; i < day.size(); ++i) {
        if (tickedUids.contains(day[i].uid))
            positions << i;
    }
    // Fewer than two ticked entries on this day leaves it unchanged and returns false.
    if (positions.size() < 2)
        return false;
    DayEntries members;
    for (int position : positions) {
        BuilderEntry entry = day[position];
        entry.exercise.type = type;
        entry.exercise.superSetId = groupId;
        members << entry;
    }
    // Removing from the back keeps the earlier positions valid; the group then goes back in at the
    // first ticked position in its old order. Day [A, B, C, D] with B and D ticked becomes [A, C],
    // then [A, B, D, C].
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        day.removeAt(*it);
    const int at = std::min<int>(positions.first(), day.size());
    for (int i = 0; i < members.size(); ++i)
        day.insert(at + i, members[i]);
    return true;
}

bool ungroup(DayEntries& day, qint64 groupId) {
    bool changed = false;
    for (auto& entry : day) {
        if (entry.exercise.superSetId == groupId) {
            // Entries leave the group as plain "normal" sets; the result tells whether any entry
            // carried this id.
            entry.exercise.type = QStringLiteral("normal");
            entry.exercise.superSetId.reset();
            changed = true;
        }
    }
    return changed;
}

qint64 newGroupId(qint64 nowMs, qint64 lastIssued, const OrderedDays<DayEntries>& days) {
    // Starting from the larger of the clock and one past the last issued id keeps ids rising even
    // when the clock stalls: nowMs 1000 and lastIssued 1000 give 1001, then 1002 if any day
    // already uses 1001.
    qint64 id = std::max(nowMs, lastIssued + 1);
    auto taken = [&](qint64 candidate) {
        for (const auto& [index, day] : days.entries())
            for (const auto& entry : day)
                if (entry.exercise.superSetId == candidate)
                    return true;
        return false;
    };
    while (taken(id))
        ++id;
    return id;
}

QByteArray encodeDraft(const DraftContent& draft) {
    // Written member by member: the days keep the order they came in, and no member is looked up again.
    std::string titles = "{";
    bool firstTitle = true;
    // Absent dayTitles or daysData are written as empty objects; day keys are the plain decimal
    // indexes that dayIndexOf reads back.
    if (draft.dayTitles)
        for (const auto& [day, title] : draft.dayTitles->entries())
            appendMember(titles, firstTitle, std::to_string(day), Json(title.toStdString()).dump());
    titles += '}';
    std::string days = "{";
    bool firstDay = true;
    if (draft.daysData) {
        for (const auto& [day, exercises] : draft.daysData->entries()) {
            std::string list = "[";
            for (int i = 0; i < exercises.size(); ++i) {
                if (i > 0)
                    list += ',';
                list += exerciseJson(exercises[i]);
            }
            appendMember(days, firstDay, std::to_string(day), list + ']');
        }
    }
    days += '}';
    std::string out = "{";
    bool first = true;
    // The course numbers stay the text the coach typed; readCourseNumbers clamps them later.
    appendMember(out, first, "duration", Json(draft.duration.toStdString()).dump());
    appendMember(out, first, "trainingDays", Json(draft.trainingDays.toStdString()).dump());
    appendMember(out, first, "restDays", Json(draft.restDays.toStdString()).dump());
    appendMember(out, first, "dayTitles", titles);
    appendMember(out, first, "daysData", days);
    return QByteArray::fromStdString(out + '}');
}

std::optional<DraftContent> decodeDraft(const QByteArray& text, QString* error) {
    try {
        const std::string source = text.toStdString();
        DayMemberOrder order;
        // The SAX pass runs first, so malformed text fails there before the tree parse, and it
        // records the day member order the tree does not keep.
        Json::sax_parse(source, &order);
        const Json object = Json::parse(source);
        if (!object.is_object())
            throw std::runtime_error("the draft is not an object");
        DraftContent draft;
        auto field = [&](const char* key, const char* fallback) {
            auto it = object.find(key);
            if (it == object.end() || it->is_null())
                return QString::fromLatin1(fallback);
            return fromJsonText(*it, key);
        };
        // Missing or null course numbers take "30", "3" and "1"; a non-text value fails the whole
        // draft.
        draft.duration = field("duration", "30");
        draft.trainingDays = field("trainingDays", "3");
        draft.restDays = field("restDays", "1");
        if (auto it = object.find("dayTitles"); it != object.end() && !it->is_null()) {
            if (!it->is_object())
                throw std::runtime_error("dayTitles is not an object");
            OrderedDays<QString> titles;
            // Walking the recorded names rather than the object keeps the written order; the same
            // day written twice fails by its index, so "3" appearing twice is rejected.
            for (const auto& name : order.titles) {
                const int day = dayIndexOf(name);
                if (titles.contains(day))
                    throw std::runtime_error("a day title is named twice");
                titles[day] = fromJsonText(it->at(name), "a day title");
            }
            draft.dayTitles = titles;
        }
        if (auto it = object.find("daysData"); it != object.end() && !it->is_null()) {
            if (!it->is_object())
                throw std::runtime_error("daysData is not an object");
            OrderedDays<QList<WorkoutExercise>> days;
            for (const auto& name : order.days) {
                const int day = dayIndexOf(name);
                if (days.contains(day))
                    throw std::runtime_error("a day is named twice");
                // Every recorded name came from this same text, so at() finds it.
                const Json& list = it->at(name);
                if (!list.is_array())
                    throw std::runtime_error("a day is not a list");
                QList<WorkoutExercise> exercises;
                for (const auto& item : list)
                    exercises << exerciseFromJson(item);
                days[day] = exercises;
            }
            draft.daysData = days;
        }
        return draft;
    } catch (const std::exception& failure) {
        // The message is stored only when the caller passes a place for it; in every failure case
        // the result is nullopt.
        if (error != nullptr)
            *error = QString::fromUtf8(failure.what());
        return std::nullopt;
    }
}

}  // namespace torvel::training
