/*
 * Builds a gym's accounts in an order in which each maker already exists: the super administrator
 * makes the owner, the owner the coaches, the coach the player. Each maker signs in on the default
 * instance while the new account is made on a secondary one.
 */
#include "tests/support/gym_people.h"

#include <functional>

#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "tests/support/await_task.h"

namespace testsupport {

namespace {

using torvel::testing::awaitTask;

const QString kSecondary = QStringLiteral("SecondaryApp");

// `maker`, signed in on the default instance, makes `email`'s account as the screens do; answers its uid.
QString makeAccount(const QString& maker, const QString& password, const QString& email,
                    const std::function<void()>& thenAsMaker = {}) {
    awaitTask(cloud::Auth::instance().signIn(maker, password));
    auto& secondary = cloud::Auth::instance(kSecondary);
    // Made on the secondary instance, the new account is signed in there, which leaves the maker
    // signed in on the default one; deleteApp then drops that instance.
    const QString uid = torvel::testing::awaitTask(secondary.createUser(email, password)).uid;
    awaitTask(secondary.deleteApp());
    if (thenAsMaker)
        thenAsMaker();
    awaitTask(cloud::Auth::instance().signOut());
    return uid;
}

}  // namespace

GymPeople makeGymPeople(const GymPeopleNames& names) {
    GymPeople people;
    // The gym's document is written while the super administrator is still signed in on the
    // default instance.
    people.ownerUid = makeAccount(names.superEmail, names.password, names.owner, [&] {
        awaitTask(cloud::Store::instance()
                      .doc("tenants/" + names.gymId.toStdString())
                      .set({{"email", names.owner.toStdString()}, {"isActive", true}}));
    });
    people.coachUid = makeAccount(names.owner, names.password, names.coach);
    people.playerUid = makeAccount(names.coach, names.password, names.player);
    if (!names.secondCoach.isEmpty())
        people.secondCoachUid = makeAccount(names.owner, names.password, names.secondCoach);
    return people;
}

}  // namespace testsupport
