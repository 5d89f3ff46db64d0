#pragma once
// The coach form's rules and cloud work: validation, the gym's feature switches, creating a coach (his
// sign-in account on the "CoachApp" instance, his staff record, a copy of the branch's exercises) and
// updating one. The instance is released on every path; when a step after the account's creation fails,
// the account is deleted first, so that a new attempt with the same e-mail can succeed.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace torvel::gym {

inline constexpr const char* kCoachApp = "CoachApp";

// The translation key of a field's error, or empty when the text passes. A name of blanks is refused;
// the password is judged trimmed, as it is sent.
QString validateCoachName(const QString& name);
QString validateCoachEmail(const QString& email);
QString validateCoachPassword(const QString& password);

struct CoachPermissions {
    bool workouts = true;
    bool diets = true;
    bool supplements = true;
    bool operator==(const CoachPermissions&) const = default;
};

// The gym's three switches (true when missing), or nothing when the gym cannot be read or does not exist:
// the form then refuses to save rather than grant all three.
QCoro::Task<std::optional<CoachPermissions>> fetchTenantPermissions(QString tenantId);

struct NewCoach {
    QString name;  // as typed
    QString email;
    QString password;
    QString phone;  // as typed
};

// Creates the account, writes the staff record and copies the branch's exercises; answers the new
// coach's id. Throws when the account or the record cannot be made (a created account is deleted then).
// A failed exercise copy is only logged.
QCoro::Task<QString> createCoach(QString tenantId, QString branch, NewCoach coach,
                                 CoachPermissions permissions);

// Updates name, phone and permissions of an existing coach. Throws on failure.
QCoro::Task<> updateCoach(QString coachId, QString name, QString phone, CoachPermissions permissions);

// Copies to the new coach one exercise per exact name from the branch's coaches; answers how many.
QCoro::Task<int> cloneTenantExercises(QString tenantId, QString branch, QString newCoachId);

}  // namespace torvel::gym
