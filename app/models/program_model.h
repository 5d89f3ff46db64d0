#pragma once

#include "app/models/document_reader.h"
#include "platform/engine/encodable_value.h"

#include <QDateTime>
#include <QString>

namespace torvel::models {

// A training program ("course"): the part of a `programs` document that histories show. Writers build
// the document themselves.
struct ProgramModel {
    QString id;
    QString title;
    QDateTime startDate;
    qint64 duration = 0;  // days; a missing duration reads as 0 here, screens testing currency take 30

    // A missing `startDate` reads as the moment of reading. `playerId`, `coachId`, `tenantId` (text),
    // `isActive` (flag), `trainingDays` and `restDays` (whole numbers) are checked but not kept. Throws
    // RecordError for a value of the wrong kind or a `startDate` that is no ISO date.
    static ProgramModel fromMap(const platform::engine::EncodableMap& map, const QString& id,
                                const NowFunction& now = {});

    bool operator==(const ProgramModel&) const = default;
};

// The text a program's title shows: a program saved without a title of its own stores the key
// "default_program_title", which shows as its translation; any other title shows as stored.
QString shownProgramTitle(const QString& storedTitle);

}  // namespace torvel::models
