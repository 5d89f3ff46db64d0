#pragma once

#include "platform/engine/encodable_value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace torvel::models {

// A gym or independent trainer: a `tenants` document. The colours are kept as stored text; screens turn
// them into colours with colorFromText and their own defaults.
struct TenantModel {
    QString id;
    QString ownerName;
    QString email;
    QString phone;
    QString brandName;
    QString type = QStringLiteral("gym");
    QStringList branches;
    QDateTime createdAt;
    bool isActive = true;
    bool canSendMessages = true;
    bool hasWorkouts = true;
    bool hasDiets = true;
    bool hasSupplements = true;
    qint64 maxWorkouts = 100;
    qint64 usedWorkouts = 0;
    qint64 maxDiets = 100;
    qint64 usedDiets = 0;
    qint64 maxSupplements = 100;
    qint64 usedSupplements = 0;
    std::optional<QString> logoUrl;
    std::optional<QString> primaryColor;
    std::optional<QString> cardColor;
    std::optional<QString> backgroundColor;
    std::optional<QString> textColor;
    std::optional<QString> subTextColor;
    QStringList allowedCrmBranches;

    // Throws RecordError when `createdAt` is missing or no ISO date, or a value has the wrong kind.
    static TenantModel fromMap(const platform::engine::EncodableMap& map, const QString& id);
    // Every key but the id; absent logo and colours are written as null, so an update clears them.
    platform::engine::EncodableMap toMap() const;
    // What an edit of the gym writes: toMap without the three quota maxima and the three used counters,
    // which keep their stored values (plans raise the counters; only the quota renewal sets them).
    platform::engine::EncodableMap toEditMap() const;

    bool operator==(const TenantModel&) const = default;
};

}  // namespace torvel::models
