#pragma once
// What the program builder, the preview and the schedule compute without a window: set-type colours and
// headers, the blocks of grouped exercises, the course numbers, grouping on stable entry ids and the
// builder's draft in its fixed key order.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "app/models/workout_exercise.h"

namespace torvel::training {

using models::WorkoutExercise;

// ---- Set types ----

// The set-type key in its stored spelling, lower-cased with blanks and hyphens as "_" ("Super Set" and
// "super_set" alike; "Warm up" as "warmup"), so every screen colours a stored type the same way.
QString canonicalSetType(const QString& type);
// Red super sets, orange drop sets, purple pyramids, green circuits, black failures, grey warm-ups, blue
// for everything else; whatever the letter case or spelling of the stored key.
QColor setTypeColor(const QString& type);
// A normal type ("normal" in any case, or "عادي") draws its block without a header.
bool isNormalSetType(const QString& type);
// The translation key of a type's label: "type_" and the key in its stored spelling ("type_super_set"
// also for "Super Set").
QString setTypeLabelKey(const QString& type);

// The twelve keys of the set dialog, and the four group types of the builder, in their order.
const QStringList& setTypeKeys();
const QStringList& groupTypeKeys();

// ---- Blocks ----

// A run of adjacent entries sharing one group id; an entry without one is a block by itself.
struct Block {
    int start = 0;
    int count = 0;
};
QList<Block> exerciseBlocks(const QList<WorkoutExercise>& exercises);

// " - "-joined reps, as the rows show them.
QString joinedReps(const QStringList& reps);

// ---- Course numbers ----

// Bounds of the builder's numbers: a course of 1 to 365 days; 1 to 30 training days (one tab each, and
// one save writes a document per training day, far inside a batch's 500 writes); 1 to 30 rest days.
inline constexpr int kMaxDuration = 365;
inline constexpr int kMaxTrainingDays = 30;
inline constexpr int kMaxRestDays = 30;

struct CourseNumbers {
    int duration = 30;
    int trainingDays = 3;
    int restDays = 1;
};
// Read once from the three field texts, so the tabs, the end date, the empty-day check and the preview
// agree: a text that is no whole number gives 30, 1 and 1 (one tab, as the tabs show it); numbers are
// clamped into the bounds above.
CourseNumbers readCourseNumbers(const QString& duration, const QString& trainingDays,
                                const QString& restDays);

// ---- A stored program's run ----

// A program runs from its start for `duration` days (30 when the document has none), and counts as running
// strictly after one day before its start and strictly before one day after its end.
struct ProgramSpan {
    QDateTime start;
    QDateTime end;
    bool running = false;
};
inline constexpr int kDefaultProgramDays = 30;
ProgramSpan programSpan(const QDateTime& start, std::optional<qint64> duration, const QDateTime& now);

// ---- Maps that keep the order in which their entries arrived ----

// Looking a day up costs the same however many days there are (an index beside the list), so a draft or
// a copy with many days is read in linear time.
template <typename T>
class OrderedDays {
  public:
    bool contains(int day) const { return m_index.contains(day); }
    const T* find(int day) const {
        const auto at = m_index.constFind(day);
        return at == m_index.constEnd() ? nullptr : &m_entries[*at].second;
    }
    T* find(int day) {
        const auto at = m_index.constFind(day);
        return at == m_index.constEnd() ? nullptr : &m_entries[*at].second;
    }
    // The entry of `day`, added at the end when missing.
    T& operator[](int day) {
        if (T* found = find(day))
            return *found;
        m_index.insert(day, m_entries.size());
        m_entries.append({day, T()});
        return m_entries.last().second;
    }
    T value(int day, const T& fallback = T()) const {
        const T* found = find(day);
        return found ? *found : fallback;
    }
    void clear() {
        m_entries.clear();
        m_index.clear();
    }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<std::pair<int, T>>& entries() const { return m_entries; }
    bool operator==(const OrderedDays& other) const { return m_entries == other.m_entries; }

  private:
    QList<std::pair<int, T>> m_entries;
    QHash<int, qsizetype> m_index;  // day -> position in m_entries
};

// ---- Builder entries and grouping ----

// An exercise of a day in the builder, with an id of its own that stays put while entries move, so
// ticks name entries rather than positions.
struct BuilderEntry {
    quint64 uid = 0;
    WorkoutExercise exercise;
    bool operator==(const BuilderEntry&) const = default;
};
using DayEntries = QList<BuilderEntry>;

QList<WorkoutExercise> exercisesOf(const DayEntries& day);

// Gathers the ticked entries, in list order, at the place of the first of them, as one group of `type`
// under `groupId`. Ticks naming no entry of the day are ignored; fewer than two live ticks change nothing
// and answer false.
bool applyGrouping(DayEntries& day, const QList<quint64>& tickedUids, const QString& type, qint64 groupId);
// Every entry of the day in group `groupId` becomes a normal entry of no group; answers whether any did.
bool ungroup(DayEntries& day, qint64 groupId);
// A group id from the clock's milliseconds that no group of `days` holds and that is later than
// `lastIssued`, so two groups formed in one millisecond never share an id.
qint64 newGroupId(qint64 nowMs, qint64 lastIssued, const OrderedDays<DayEntries>& days);

// ---- The draft ----

struct DraftContent {
    QString duration;
    QString trainingDays;
    QString restDays;
    std::optional<OrderedDays<QString>> dayTitles;                // none: the key was missing or null
    std::optional<OrderedDays<QList<WorkoutExercise>>> daysData;  // likewise
    bool operator==(const DraftContent&) const = default;
};

// One JSON object with the keys duration, trainingDays, restDays, dayTitles, daysData in this order;
// each exercise with exerciseName, exerciseId, repsPerSet, notes, type, superSetId in this order.
QByteArray encodeDraft(const DraftContent& draft);
// The whole draft, or nothing with `error` set when any part of it cannot be read: a corrupt draft is
// never applied in part. Missing texts read as "30", "3" and "1". A day is one the program can have (0 to
// kMaxTrainingDays - 1), named once; anything else makes the draft unreadable. Reading takes time in
// proportion to the draft's length.
std::optional<DraftContent> decodeDraft(const QByteArray& text, QString* error = nullptr);

inline QString draftKey(const QString& playerId) {
    return QStringLiteral("workout_draft_") + playerId;
}

}  // namespace torvel::training
