#pragma once
// A realistic network written through the program's own store, sign-in and file-store clients: four gyms
// (one an independent trainer, one suspended) with branches, brand colours and logos, their coaches with
// sign-in accounts, players with Arabic and English names, training programs with their days, diet and
// supplement plans counted against the gyms' quotas, and advertisements with posters.

#include <QList>
#include <QString>

#include "app/models/ad_model.h"
#include "app/models/player_model.h"
#include "app/models/tenant_model.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::screens {

// One password for every seeded account.
inline constexpr const char* kSeedPassword = "torvel-demo-1";

struct SeededCoach {
    QString id;
    QString email;
    cloud::EncodableMap data;  // the staff document as stored
};

struct Network {
    QList<models::TenantModel> gyms;  // as read back from the store, newest first
    QList<SeededCoach> coaches;       // of the first gym first
    QList<models::PlayerModel> players;
    QList<models::AdModel> ads;  // highest priority first
    // The accounts the role homes are opened with.
    QString ownerEmail;
    QString suspendedOwnerEmail;  // the owner of the suspended gym
    QString coachEmail;
    QString playerEmail;
    // The owner, a coach and a player of the dark-brand gym.
    QString darkOwnerEmail;
    QString darkCoachEmail;
    QString darkPlayerEmail;
    // A poster file on disk, for the advertisement dialog's picture.
    QString posterFile;

    const models::TenantModel& gym(const QString& id) const;
    // The seeded gym with the most of everything.
    const models::TenantModel& mainGym() const { return gym(mainGymId); }
    QString mainGymId;
};

// Signs in as the super administrator (creating his account) and writes the network. `pictures` is a folder
// for the drawn pictures before they are uploaded. Throws when a write fails.
Network seedNetwork(const QString& superAdminEmail, const QString& pictures);

}  // namespace torvel::screens
