#pragma once

#include "app/models/document_reader.h"
#include "platform/engine/encodable_value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace torvel::models {

// An advertisement: an `ads` document. The advertisement dialog builds the document itself.
struct AdModel {
    QString id;
    QString title;
    QString imageUrl;
    QString targetUrl;  // "nav:" followed by a tab name opens a tab of the player app
    bool isActive = true;
    QDateTime createdAt;
    QDateTime startDate;
    QDateTime endDate;
    std::optional<QString> targetTenantId;  // absent: every gym
    std::optional<QString> targetBranch;    // absent: every branch
    qint64 minAge = 0;                      // 0: no bound
    qint64 maxAge = 0;
    double minWeight = 0.0;  // kilograms; 0: no bound
    double maxWeight = 0.0;
    std::optional<QString> targetGoal;  // absent: every goal
    qint64 priority = 1;                // higher first
    qint64 clicks = 0;
    qint64 notificationClicks = 0;
    bool sendNotification = false;
    QStringList notificationTimes;  // "H:mm" times of day
    std::optional<QString> notificationBody;

    // Missing `createdAt` and `startDate` read as the moment of reading, a missing `endDate` as seven days
    // after it, so an advertisement without an end stays visible for a week from every reading. Numbers
    // of either kind are accepted, whole-number fields truncated. Throws RecordError for a date that is
    // no ISO text or a value of the wrong kind (`notificationSent`, not kept, must be a flag).
    static AdModel fromMap(const platform::engine::EncodableMap& map, const QString& id,
                           const NowFunction& now = {});

    bool operator==(const AdModel&) const = default;
};

}  // namespace torvel::models
