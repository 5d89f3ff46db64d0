#pragma once

#include "platform/engine/encodable_value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace torvel::models {

// A gym member: a `players` document. `id` is empty for a member not yet stored.
struct PlayerModel {
    QString id;
    QString name;
    QString email;
    QString phone;
    qint64 age = 0;       // whole years
    double weight = 0.0;  // kilograms
    double height = 0.0;  // centimetres
    QString goal;
    QString notes;
    std::optional<QString> profileUrl;
    QStringList progressImages;
    QString coachId;
    QString tenantId;
    QDateTime joinedAt;
    bool isActive = true;

    // `age` takes any number, truncated; `weight` and `height` any number. Throws RecordError when
    // `joinedAt` is missing or no ISO date, or a value has the wrong kind.
    static PlayerModel fromMap(const platform::engine::EncodableMap& map, const QString& id);
    // The fourteen keys of the document (the id is not among them); `age` as an integer, `weight` and
    // `height` as reals, an absent photo as null.
    platform::engine::EncodableMap toMap() const;

    bool operator==(const PlayerModel&) const = default;
};

}  // namespace torvel::models
