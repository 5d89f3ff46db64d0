#pragma once
// An account as the app sees it.

#include <QDateTime>
#include <QString>

namespace platform::cloud {

struct UserRecord {
    QString uid;
    QString email;  // as it was typed at creation, trimmed
    bool disabled = false;
    QDateTime createdAt;
};

}  // namespace platform::cloud
