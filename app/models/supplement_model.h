#pragma once

#include "app/models/document_reader.h"
#include "app/models/supplement_item.h"
#include "platform/engine/encodable_value.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace torvel::models {

// A supplement plan: a `supplements` document, written once by the plan editor.
struct SupplementModel {
    QString playerId;
    QString coachId;
    QString tenantId;
    QList<SupplementItem> items;
    QString notes;
    QDateTime startDate;
    qint64 duration = 30;  // days
    QDateTime updatedAt;   // the saving moment, stored as ISO text rather than a store timestamp

    // A missing `startDate` reads as the moment of reading. Throws RecordError when `updatedAt` is
    // missing, a date is no ISO text (a store timestamp included), an item is no map, or a value has
    // the wrong kind.
    static SupplementModel fromMap(const platform::engine::EncodableMap& map, const NowFunction& now = {});
    platform::engine::EncodableMap toMap() const;

    bool operator==(const SupplementModel&) const = default;
};

}  // namespace torvel::models
