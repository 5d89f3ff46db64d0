#pragma once
// Documents and values the tests of one player's screens build: numbered ids, snapshots, a fixed "now" and
// course days with ticks.

#include <QDateTime>
#include <QString>
#include <string>

#include "app/models/iso_date.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace player_test_data {

using cloud::EncodableList;
using cloud::EncodableMap;
using cloud::EncodableValue;

inline std::string numbered(const char* prefix, int index) {
    return prefix + QString::number(index).rightJustified(3, QLatin1Char('0')).toStdString();
}

inline cloud::DocumentSnapshot snapshot(const std::string& id, EncodableMap data) {
    cloud::DocumentSnapshot document;
    document.id = id;
    document.exists = true;
    document.data = std::move(data);
    return document;
}

inline const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0));

inline std::string iso(const QDateTime& time) {
    return torvel::models::toIsoText(time).toStdString();
}

// A course day of `exercises` exercises, the first `ticked` of them ticked off.
inline EncodableMap day(std::int64_t index, int exercises, int ticked) {
    EncodableList entries;
    EncodableMap ticks;
    for (int j = 0; j < exercises; ++j) {
        const std::string id = "ex" + std::to_string(index) + "_" + std::to_string(j);
        entries.push_back(EncodableMap{{"exerciseId", id}});
        if (j < ticked)
            ticks[EncodableValue(id + "_" + std::to_string(j))] = cloud::Timestamp{1, 0};
    }
    return {{"dayIndex", index}, {"exercises", entries}, {"completionTimes", ticks}};
}

}  // namespace player_test_data
