#pragma once
// The coach dashboard's rules, apart from its widgets: the start-up data read from the staff record and
// the gym, the account guard, the age window of help-request alerts, the statistic cards' counts, the
// exercise library's muscle table and the player search.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::coach {

// A colour text in the usual integer notation (decimal digits, or hexadecimal after "0x"), its low 32 bits
// read as ARGB; `fallback` for an absent, empty or unreadable text.
QColor hexToColor(const std::optional<QString>& text, const QColor& fallback);

// What the dashboard shows of the coach and his gym. `defaults()` is the look before (or without) the
// gym's data: "الكابتن", "لوحة التحكم", no logo, the default colours, no gym and all three rights off.
struct StartUpData {
    std::optional<QString> tenantId;
    QString coachName;
    QString brandName;
    std::optional<QString> logoUrl;
    QColor primary;
    QColor card;
    QColor background;
    QColor text;
    QColor subText;
    bool canManageWorkouts = false;
    bool canManageDiets = false;
    bool canManageSupplements = false;

    static StartUpData defaults();
};

// The top bar of the coach's pages: the gym's primary colour as dark as white text needs, as on his home.
QColor homeBarColor(const StartUpData& look);

// The staff record's `tenantId`, empty when missing. Throws RecordError when it is no text.
QString tenantIdOf(const cloud::EncodableMap& staff);

// Everything the dashboard takes from the staff record and the gym, read in full before any of it is
// used: a value of the wrong kind anywhere throws RecordError, so a bad record changes nothing. A right is
// the gym's switch (on when missing) and the coach's flag (on when missing).
StartUpData readStartUp(const cloud::EncodableMap& staff, const QString& tenantId,
                        const cloud::EncodableMap& gym);

// The account guard: the coach is signed out when his staff record is gone or its `isActive` is exactly
// false.
bool endsSession(const cloud::DocumentSnapshot& staffRecord);

// A help request alerts while it is less than two whole minutes old by the device clock (and also when
// its time lies ahead of the clock).
bool alertsAt(const QDateTime& now, const cloud::Timestamp& requestTime);

// The three numbers of a statistic card: all documents, and the first and second sub-counts.
struct SplitCount {
    qint64 total = 0;
    qint64 first = 0;
    qint64 second = 0;
    bool operator==(const SplitCount&) const = default;
};

// Players: active are those whose `isActive` is exactly true, the rest frozen.
SplitCount countPlayers(const std::vector<cloud::DocumentSnapshot>& players);
// Plans (programs, diets, supplement plans): valid while now is before `startDate` plus `duration` days
// (30 when missing; a real is cut to whole days), expired after. A plan without a readable `startDate`, or
// whose `duration` is a number that gives no whole count (NaN, endless, beyond any date), counts in neither.
SplitCount countPlans(const std::vector<cloud::DocumentSnapshot>& plans, const QDateTime& now);

// The exercises of a result by muscle key, keys in the order they first appear.
QList<QPair<QString, int>> muscleTable(const std::vector<cloud::DocumentSnapshot>& exercises);

// The player search: `query` (already lower-cased by the caller) is found in the lower-cased `name` or
// `phone`; an empty query finds everyone.
bool matchesSearch(const cloud::EncodableMap& player, const QString& query);

// What a player's avatar shows without a photo: the first character of the name in upper case, or an empty
// text when the name is empty (the avatar then shows a person glyph).
QString initialOf(const QString& name);

// A text field of a document, `fallback` when missing or not text.
QString textField(const cloud::EncodableMap& map, const char* key, const QString& fallback = {});

}  // namespace torvel::coach
