#pragma once
// A gym's people on the network's server, made through the program's own cloud clients as its screens make
// them: the super administrator makes the owner's account on a secondary instance and then the gym's
// document naming him (the gym form), the owner makes his coach, the coach his player. Each maker signs in on
// the default instance for it and out after it; nobody is signed in at the end.
//
// The program's cloud plug-ins (core, auth, store) must be registered and the app initialised.

#include <QString>

namespace testsupport {

struct GymPeople {
    QString ownerUid;
    QString coachUid;
    QString playerUid;
    QString secondCoachUid;  // empty unless a second coach was named
};

struct GymPeopleNames {
    QString superEmail;
    QString password;  // the super administrator's and everyone's
    QString gymId;
    QString owner;
    QString coach;
    QString player;
    QString secondCoach = {};  // another coach of the same gym, made by the owner; none when empty
};

GymPeople makeGymPeople(const GymPeopleNames& names);

}  // namespace testsupport
