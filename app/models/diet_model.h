#pragma once

#include "app/models/document_reader.h"
#include "platform/engine/encodable_value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace torvel::models {

// A diet plan: a `diets` document. Writers build the document themselves.
struct DietModel {
    QStringList meals;
    QString breakfast;
    QString lunch;
    QString dinner;
    QString snacks;
    QString notes;
    QDateTime startDate;
    qint64 duration = 30;  // days

    // `startDate` may be a store timestamp or ISO text; when missing or unreadable it is the moment of
    // reading (`updatedAt` is read the same way and not kept). `playerId`, `coachId`, `tenantId` must be
    // text when present. Throws RecordError for a value of the wrong kind.
    static DietModel fromMap(const platform::engine::EncodableMap& map, const NowFunction& now = {});

    bool operator==(const DietModel&) const = default;
};

}  // namespace torvel::models
