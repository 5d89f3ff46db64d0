#pragma once
// The gym form's cloud operations: adding a gym, updating a gym together with its coaches' permissions in
// one batch, and creating a gym owner's sign-in account on the secondary app instance, so the super
// administrator stays signed in on the default one.
//
// An owner's account stays held on the secondary instance after createAuthUser succeeds, so that the form
// can remove it again when a later step of its save fails (discardCreatedAccount) or keep it once the
// gym is stored (keepCreatedAccount); either releases the instance. Only one account may be held at a
// time: the form's busy state keeps two saves from overlapping.

#include <qcoro/qcorotask.h>
#include <QString>
#include <stdexcept>

#include "app/models/tenant_model.h"
#include "app/services/refusal_text.h"

namespace torvel {

// A refusal of the service itself (not of the store), with a text meant for the user.
class AdminServiceError : public ToldError {
  public:
    using ToldError::ToldError;
};

class AdminService {
  public:
    static constexpr const char* kSecondaryApp = "SecondaryApp";
    // The most writes one store batch accepts: the gym's own update and one per coach.
    static constexpr int kMaxBatchWrites = 500;

    // `appName` names the secondary instance: "SecondaryApp" for gym owners, "CoachApp" for coaches.
    explicit AdminService(QString appName = QString::fromLatin1(kSecondaryApp))
        : m_appName(std::move(appName)) {}
    ~AdminService();
    AdminService(const AdminService&) = delete;
    AdminService& operator=(const AdminService&) = delete;

    // Adds a `tenants` document holding the record's full map; answers its generated id.
    QCoro::Task<QString> createTenant(const models::TenantModel& tenant);

    // Updates the gym (all keys but maxima and counters) and sets every coach's three permissions to the
    // gym's switches, in one batch. Refuses, before writing anything, when the gym has so many coaches
    // that the batch would exceed kMaxBatchWrites.
    QCoro::Task<> updateTenant(const QString& tenantId, const models::TenantModel& tenant);

    // Creates the account on the secondary instance; the e-mail and password are passed on unchanged.
    // A failure releases the instance and rethrows the authentication error unchanged (its code, such as
    // "email-already-in-use", is what the form tests). On success the account stays held (see above).
    QCoro::Task<> createAuthUser(const QString& email, const QString& password);
    // Releases the secondary instance and leaves the created account in place.
    QCoro::Task<> keepCreatedAccount();
    // Deletes the created account (it is the user signed in on the secondary instance), then releases the
    // instance. A failed deletion is logged; the instance is released all the same.
    QCoro::Task<> discardCreatedAccount();

    bool holdsCreatedAccount() const { return m_holdingAccount; }

  private:
    QCoro::Task<> releaseSecondaryApp();

    QString m_appName;
    bool m_holdingAccount = false;
    // The created account's password, needed to delete it again; forgotten with the account.
    QString m_heldPassword;
};

// The text shown after "Error: " for any failure the service or the clouds report.
QString adminErrorText(const std::exception& error);

}  // namespace torvel
