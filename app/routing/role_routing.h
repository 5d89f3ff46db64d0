#pragma once
// Which home screen a signed-in account belongs to. The splash screen and the sign-in screen ask in
// different orders, so each order is its own decision. A decision works over facts looked up one at a time:
// while it needs a fact it has not been given, it names that fact and the screen looks it up and asks
// again, so no document is read that the order does not reach.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "platform/plugins/cloud_auth/client/auth.h"

namespace torvel {

enum class HomeScreen { Login, Dashboard, GymDashboard, CoachDashboard, PlayerMain };

// The documents a decision may look at.
enum class RoleDocument {
    Tenant,  // a `tenants` document whose `email` is the account's e-mail
    Player,  // a `players` document whose `email` is the account's e-mail
    Staff,   // the `users` document whose id is the account's sign-in id
};

// What one look-up found.
struct DocumentFact {
    bool failed = false;      // neither the backend nor the local cache answered
    QString error;            // why, when it failed
    bool exists = false;      // a document was found
    bool fromServer = false;  // the answer came from the backend itself, not from the local cache
    bool inactive = false;    // its `isActive` is false (a missing key counts as active)
    QString role;             // its `role`, when it has one

    static DocumentFact missing(bool fromServer = true);
    static DocumentFact found(bool inactive = false, const QString& role = {}, bool fromServer = true);
    static DocumentFact failure(const QString& error);
};

struct RoleFacts {
    QString signedInEmail;    // the account's e-mail as the backend keeps it
    QString typedEmail;       // the e-mail typed on the sign-in screen, trimmed (empty on the splash)
    QString superAdminEmail;  // the installation's super-administrator account
    std::optional<DocumentFact> tenant;
    std::optional<DocumentFact> player;
    std::optional<DocumentFact> staff;

    std::optional<DocumentFact>& of(RoleDocument document);
};

struct RoleDecision {
    std::optional<RoleDocument> needs;  // look this up and decide again
    HomeScreen home = HomeScreen::Login;
    bool signOut = false;
    bool deleteAccount = false;  // the account has no document of any kind and may go
    QString failure;             // sign-in screen: the failure's text, to be mapped to a message
    QString log;                 // the debug line for this outcome

    bool decided() const { return !needs.has_value(); }
};

// The splash screen's order: super administrator (exact e-mail), gym owner, player (frozen: sign out),
// staff record (frozen: sign out; "coach": the coach's home); anything else or a failed read: sign-in,
// still signed in.
RoleDecision decideSplashRoute(const RoleFacts& facts);

// The sign-in screen's order: super administrator (the typed e-mail, exact), gym owner, staff record
// (frozen: sign out and fail; "coach": the coach's home; any other role goes on), player (frozen: sign out
// and fail). An account with no document at all is deleted only when every look-up was answered by the
// backend itself and neither e-mail is the super administrator's in any letter case; otherwise it is only
// signed out. A failed read fails the sign-in and leaves the account signed in.
RoleDecision decideLoginRoute(const RoleFacts& facts, const QString& accountDeletedText);

// Whether two e-mails name the same account in any letter case (and neither is empty).
bool sameEmailIgnoringCase(const QString& a, const QString& b);

// The message the sign-in screen shows for a failure's text: either a fixed Arabic text or, for
// "account_delete" and "login_failed_msg", the translation of that key.
struct LoginFailureMessage {
    QString text;  // a fixed text, when `key` is empty
    QString key;   // a translation key
};
LoginFailureMessage loginFailureMessage(const QString& failureText);

// Reads one document of the decision for the account: from the backend first, and from the local cache
// when the backend cannot be reached.
QCoro::Task<DocumentFact> lookUpRoleDocument(RoleDocument document, cloud::User user);

// Runs a decision to its end, looking up each fact it asks for.
template <typename Decide>
QCoro::Task<RoleDecision> runRoleDecision(RoleFacts facts, cloud::User user, Decide decide) {
    for (;;) {
        RoleDecision decision = decide(facts);
        if (decision.decided())
            co_return decision;
        facts.of(*decision.needs) = co_await lookUpRoleDocument(*decision.needs, user);
    }
}

}  // namespace torvel
