#pragma once
// The module's authentication client, one per app instance ("[DEFAULT]" or a named secondary instance
// that creates accounts for other people without touching the default instance's user). Failures throw
// cloud::AuthException carrying the usual codes ("invalid-credential" for an unknown e-mail or a wrong
// password alike, "too-many-requests" after repeated failures, "user-not-found", "wrong-password",
// "email-already-in-use", "weak-password", "invalid-email", "requires-recent-login", "user-mismatch", ...).

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/async_method_call.h"

namespace cloud {

using AuthException = platform::engine::PlatformError;

struct User {
    QString uid;
    QString email;
};

class Auth {
  public:
    static constexpr const char* kDefaultApp = "[DEFAULT]";

    // The client of an app instance; the default instance unless named.
    static Auth& instance(const QString& app = QString::fromLatin1(kDefaultApp));

    const QString& app() const { return m_app; }

    // The user signed in on this instance as last seen; refresh it with fetchCurrentUser().
    const std::optional<User>& currentUser() const { return m_currentUser; }

    QCoro::Task<std::optional<User>> fetchCurrentUser();
    QCoro::Task<User> signIn(const QString& email, const QString& password);
    QCoro::Task<User> createUser(const QString& email, const QString& password);
    // Forgets the user at once, before the backend has signed him out.
    QCoro::Task<> signOut();
    // Re-reads the signed-in user from the backend; fails "user-not-found" when the account or the session is
    // gone (and forgets the user then), with the backend's code when it cannot tell now (the user stays), and
    // "user-mismatch" when a sign-in or sign-out here overtook the question (its answer then changes
    // nothing).
    QCoro::Task<User> reload();
    // Changes the password of currentUser(), after checking `currentPassword`; fails "user-mismatch" when
    // another user is signed in on the instance meanwhile.
    QCoro::Task<> updatePassword(const QString& currentPassword, const QString& newPassword);
    // Deletes currentUser()'s own account once `currentPassword` is confirmed: "requires-recent-login"
    // without it, "wrong-password", "user-mismatch" as for updatePassword.
    QCoro::Task<> deleteCurrentUser(const QString& currentPassword);
    [[deprecated(
        "deleting an account needs its current password: deleteCurrentUser(currentPassword)")]] QCoro::Task<>
    deleteCurrentUser();
    // Lets a secondary instance go once its work is done.
    QCoro::Task<> deleteApp();

  private:
    explicit Auth(QString app) : m_app(std::move(app)) {}
    QString believedUid() const;
    QCoro::Task<platform::engine::EncodableValue> call(std::string method,
                                                       platform::engine::EncodableMap arguments);

    QString m_app;
    std::optional<User> m_currentUser;
    // Counts the sign-ins, sign-outs and deletions asked here, so that an answer overtaken by one is known.
    std::uint64_t m_turn = 0;
};

}  // namespace cloud
