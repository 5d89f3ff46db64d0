#pragma once
// The advertisement dialog's form as plain values: what a new advertisement starts with, what an edited one
// fills in, the sorted send times, and the document a save writes. Nothing is validated: every text is
// accepted and read with the document's defaults.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

#include "app/models/ad_model.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::ads {

// The fixed training goals an advertisement can target, in the order the dialog offers them, as they are
// stored (and compared with the players' goal).
QStringList goalChoices();
// A goal as the user reads it in his language; a text that is none of the fixed goals stays as it is.
QString goalLabel(const QString& goal);

// "HH:mm", 24-hour clock.
QString formatTimeOfDay(QTime time);
// A stored send time "H:mm" or "HH:mm"; an unreadable part reads as 0.
QTime parseTimeOfDay(const QString& text);

// Lenient reads of the form's number fields: surrounding blanks are allowed, anything else gives the
// fallback ("25.5" is no whole number).
qint64 wholeNumberOr(const QString& text, qint64 fallback);
double realNumberOr(const QString& text, double fallback);

struct AdForm {
    QString title;
    QString targetUrl;
    QString priority = QStringLiteral("1");
    QString notificationBody;
    std::optional<QString> targetTenantId;
    std::optional<QString> targetBranch;
    QStringList branchChoices;
    QString minAge = QStringLiteral("0");
    QString maxAge = QStringLiteral("0");
    QString minWeight = QStringLiteral("0");
    QString maxWeight = QStringLiteral("0");
    std::optional<QString> targetGoal;
    QDateTime startDate;
    QDateTime endDate;
    bool sendNotification = false;
    QList<QTime> sendTimes;  // ascending

    // A new advertisement's form: running from `now` for seven days.
    static AdForm fresh(const QDateTime& now);
    // The form of a stored advertisement (branch choices are read separately).
    static AdForm of(const models::AdModel& ad);

    // Adds a send time unless one with the same hour and minute is there; keeps the list ascending.
    bool addSendTime(QTime time);
    void removeSendTime(int index);
    // Chooses a gym (none for every gym): the branch and its choices are cleared.
    void chooseGym(const std::optional<QString>& tenantId);

    // The document a save writes. Creating (`editing` absent) sets the counters to 0, the creation time to
    // `now` and the advertisement active; editing writes the stored status again and keeps the counters and
    // the creation time out of the document, so the players' clicks and the stored creation text stay exactly
    // as they are. `notificationSent` is written as given: the save writes false and the campaign raises it
    // once a message was delivered.
    cloud::EncodableMap toDocument(const std::optional<models::AdModel>& editing, const QString& imageUrl,
                                   const QDateTime& now, bool notificationSent = false) const;
};

}  // namespace torvel::ads
