/*
 * Tests the role decisions made by the splash and sign-in screens. Each decision function takes
 * RoleFacts and either finishes with a home screen, sign-out and delete flags and a log or failure
 * text, or names the one RoleDocument it still needs. run answers each request from a World,
 * records the look-ups as letters, and calls the decision again until it finishes. The cases check
 * the look-up order, the final screen, the flags and the shown text, and a last suite checks how
 * loginFailureMessage picks a message from raw failure text.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/routing/role_routing.h"

using torvel::DocumentFact;
using torvel::HomeScreen;
using torvel::RoleDecision;
using torvel::RoleDocument;
using torvel::RoleFacts;

namespace {

// Passed as superAdminEmail; the cases show that only an exact match opens the dashboard.
const QString kAdmin = QStringLiteral("admin@torvel.test");
// Handed to decideLoginRoute as its deleted-account failure text, which loginFailureMessage maps
// to the key "account_delete".
const QString kDeleted = QStringLiteral("Exception: هذا الحساب تم حذفه");

// What the backend holds for the account; a document the decision asks for but the case leaves out is a
// look-up the order must not reach.
struct World {
    // The answer for each document the backend holds, keyed by which document was looked up.
    std::map<RoleDocument, DocumentFact> documents;
};

// Gives T, P or S so the look-up order can be compared as a short string; Staff returns after the
// switch so that every path returns a letter.
char letterOf(RoleDocument document) {
    switch (document) {
        case RoleDocument::Tenant:
            return 'T';
        case RoleDocument::Player:
            return 'P';
        case RoleDocument::Staff:
            break;
    }
    return 'S';
}

// Runs a decision as the screens do, one look-up at a time, and records the order of the look-ups.
template <typename Decide>
RoleDecision run(RoleFacts facts, const World& world, std::string& asked, Decide decide) {
    // Three documents plus a final call fit in four rounds; a decision still open after four calls
    // is reported as never ending.
    for (int step = 0; step < 4; ++step) {
        RoleDecision decision = decide(facts);
        if (decision.decided())
            return decision;
        // An undecided decision is taken to name the document it needs.
        asked += letterOf(*decision.needs);
        auto found = world.documents.find(*decision.needs);
        if (found == world.documents.end()) {
            ADD_FAILURE() << "asked for a document the case does not expect: " << letterOf(*decision.needs);
            return decision;
        }
        // The answer is stored in the facts so the next call to decide sees it and moves past that
        // look-up.
        facts.of(*decision.needs) = found->second;
    }
    ADD_FAILURE() << "the decision never ended";
    return {};
}

// Missing as confirmed by the backend.
DocumentFact none() {
    return DocumentFact::missing();
}
// Missing with false passed; the cases treat this as an absence seen only in the cache, which must
// not lead to deletion.
DocumentFact cachedNone() {
    return DocumentFact::missing(false);
}
// A document that is found and not frozen, with an optional staff role.
DocumentFact active(const QString& role = {}) {
    return DocumentFact::found(false, role);
}
DocumentFact frozen(const QString& role = {}) {
    return DocumentFact::found(true, role);
}
// A read failure whose text starts with "unavailable", which the splash echoes into its log.
DocumentFact failed() {
    return DocumentFact::failure(QStringLiteral("unavailable: the store could not be reached"));
}

// ---- The splash screen's order ----

struct SplashCase {
    const char* name;
    QString email;
    World world;
    // The expected look-up letters in order, such as "TPS".
    std::string asked;
    HomeScreen home;
    bool signOut;
    // The expected start of the log; empty means no log at all.
    const char* logStart;
};

class SplashRoute : public ::testing::TestWithParam<SplashCase> {};

TEST_P(SplashRoute, FollowsItsOrder) {
    const SplashCase& c = GetParam();
    RoleFacts facts;
    facts.signedInEmail = c.email;
    facts.superAdminEmail = kAdmin;
    std::string asked;
    // The splash order is tenant, player, staff.
    const RoleDecision decision = run(facts, c.world, asked, torvel::decideSplashRoute);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(decision.home, c.home);
    EXPECT_EQ(decision.signOut, c.signOut);
    // The splash may sign a user out but must never delete an account.
    EXPECT_FALSE(decision.deleteAccount) << "the splash never deletes an account";
    if (std::string(c.logStart).empty())
        EXPECT_TRUE(decision.log.isEmpty()) << decision.log.toStdString();
    else
        EXPECT_TRUE(decision.log.startsWith(QString::fromUtf8(c.logStart))) << decision.log.toStdString();
}

const QString kUser = QStringLiteral("someone@torvel.test");

// Case differences keep an account away from the administrator's dashboard. A tenant answers
// first, so the player is never asked, and a cached tenant still counts. Frozen players and
// coaches are signed out, frozen coaches even before the role matters. An unknown staff role, no
// document at all, and failed reads leave the user signed in on the login screen with a warning or
// error log.
INSTANTIATE_TEST_SUITE_P(
    Accounts, SplashRoute,
    ::testing::Values(
        SplashCase{"SuperAdministrator", kAdmin, {}, "", HomeScreen::Dashboard, false, ""},
        SplashCase{
            "SuperAdministratorInOtherCaseDoesNotMatch",
            QStringLiteral("Admin@Torvel.test"),
            {{{RoleDocument::Tenant, none()}, {RoleDocument::Player, none()}, {RoleDocument::Staff, none()}}},
            "TPS",
            HomeScreen::Login,
            false,
            "⚠️"},
        SplashCase{"GymOwnerWinsOverPlayer", kUser,
                   World{{{RoleDocument::Tenant, active()}, {RoleDocument::Player, active()}}}, "T",
                   HomeScreen::GymDashboard, false, ""},
        SplashCase{"GymOwnerFromTheCache", kUser,
                   World{{{RoleDocument::Tenant, DocumentFact::found(false, {}, false)}}}, "T",
                   HomeScreen::GymDashboard, false, ""},
        SplashCase{"ActivePlayer", kUser,
                   World{{{RoleDocument::Tenant, none()}, {RoleDocument::Player, active()}}}, "TP",
                   HomeScreen::PlayerMain, false, ""},
        SplashCase{"FrozenPlayerIsSignedOut", kUser,
                   World{{{RoleDocument::Tenant, none()}, {RoleDocument::Player, frozen()}}}, "TP",
                   HomeScreen::Login, true, "⛔ حساب اللاعب مجمد"},
        SplashCase{"Coach", kUser,
                   World{{{RoleDocument::Tenant, none()},
                          {RoleDocument::Player, none()},
                          {RoleDocument::Staff, active(QStringLiteral("coach"))}}},
                   "TPS", HomeScreen::CoachDashboard, false, ""},
        SplashCase{"FrozenCoachIsSignedOutBeforeTheRoleCounts", kUser,
                   World{{{RoleDocument::Tenant, none()},
                          {RoleDocument::Player, none()},
                          {RoleDocument::Staff, frozen(QStringLiteral("coach"))}}},
                   "TPS", HomeScreen::Login, true, "⛔ حساب المدرب مجمد"},
        SplashCase{"OtherStaffRoleStaysSignedIn", kUser,
                   World{{{RoleDocument::Tenant, none()},
                          {RoleDocument::Player, none()},
                          {RoleDocument::Staff, active(QStringLiteral("manager"))}}},
                   "TPS", HomeScreen::Login, false, "⚠️"},
        SplashCase{"NoDocumentStaysSignedIn", kUser,
                   World{{{RoleDocument::Tenant, none()},
                          {RoleDocument::Player, none()},
                          {RoleDocument::Staff, none()}}},
                   "TPS", HomeScreen::Login, false, "⚠️"},
        SplashCase{"FailedTenantReadStaysSignedIn", kUser, World{{{RoleDocument::Tenant, failed()}}}, "T",
                   HomeScreen::Login, false, "Error in checkUserRole: unavailable"},
        SplashCase{"FailedStaffReadStaysSignedIn", kUser,
                   World{{{RoleDocument::Tenant, none()},
                          {RoleDocument::Player, none()},
                          {RoleDocument::Staff, failed()}}},
                   "TPS", HomeScreen::Login, false, "Error in checkUserRole: "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The sign-in screen's order ----

struct LoginCase {
    const char* name;
    QString typed;
    QString signedIn;
    World world;
    std::string asked;
    HomeScreen home;
    bool signOut;
    bool deleteAccount;
    // Compared against the key when one is set, otherwise against the text.
    const char* message;  // the fixed text or translation key shown; "" when a home screen opens
};

class LoginRoute : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginRoute, FollowsItsOrder) {
    const LoginCase& c = GetParam();
    RoleFacts facts;
    facts.typedEmail = c.typed;
    facts.signedInEmail = c.signedIn;
    facts.superAdminEmail = kAdmin;
    std::string asked;
    const RoleDecision decision =
        run(facts, c.world, asked, [](const RoleFacts& f) { return torvel::decideLoginRoute(f, kDeleted); });
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(decision.home, c.home);
    EXPECT_EQ(decision.signOut, c.signOut);
    EXPECT_EQ(decision.deleteAccount, c.deleteAccount);
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(decision.failure.isEmpty()) << decision.failure.toStdString();
    } else {
        // A message carries either a translation key or fixed text; the key is compared when
        // present.
        const auto message = torvel::loginFailureMessage(decision.failure);
        EXPECT_EQ((message.key.isEmpty() ? message.text : message.key).toStdString(), c.message);
    }
}

// All three documents missing as confirmed by the backend, so nothing is explained by cached data.
const World kOrphanOnServer{
    {{RoleDocument::Tenant, none()}, {RoleDocument::Staff, none()}, {RoleDocument::Player, none()}}};

// Only the typed email, matched exactly, opens the dashboard without look-ups. An unknown staff
// role moves on to the player instead of stopping. A frozen player gets the general message. An
// orphan account is deleted only when every absence is confirmed by the backend; with a cached
// absence it is signed out and kept. The administrator's address in any letter case, whether typed
// or signed in, is never deleted, and failed reads neither sign out nor delete.
INSTANTIATE_TEST_SUITE_P(
    Accounts, LoginRoute,
    ::testing::Values(LoginCase{"SuperAdministratorByTypedEmail",
                                kAdmin,
                                kAdmin,
                                {},
                                "",
                                HomeScreen::Dashboard,
                                false,
                                false,
                                ""},
                      LoginCase{"GymOwner", kUser, kUser, World{{{RoleDocument::Tenant, active()}}}, "T",
                                HomeScreen::GymDashboard, false, false, ""},
                      LoginCase{"Coach", kUser, kUser,
                                World{{{RoleDocument::Tenant, none()},
                                       {RoleDocument::Staff, active(QStringLiteral("coach"))}}},
                                "TS", HomeScreen::CoachDashboard, false, false, ""},
                      LoginCase{"FrozenCoachIsSignedOut", kUser, kUser,
                                World{{{RoleDocument::Tenant, none()},
                                       {RoleDocument::Staff, frozen(QStringLiteral("coach"))}}},
                                "TS", HomeScreen::Login, true, false, "حسابك مجمد حالياً"},
                      LoginCase{"OtherStaffRoleGoesOnToThePlayer", kUser, kUser,
                                World{{{RoleDocument::Tenant, none()},
                                       {RoleDocument::Staff, active(QStringLiteral("manager"))},
                                       {RoleDocument::Player, active()}}},
                                "TSP", HomeScreen::PlayerMain, false, false, ""},
                      LoginCase{"FrozenPlayerIsSignedOut", kUser, kUser,
                                World{{{RoleDocument::Tenant, none()},
                                       {RoleDocument::Staff, none()},
                                       {RoleDocument::Player, frozen()}}},
                                "TSP", HomeScreen::Login, true, false, "login_failed_msg"},
                      LoginCase{"OrphanConfirmedByTheBackendIsDeleted", kUser, kUser, kOrphanOnServer, "TSP",
                                HomeScreen::Login, false, true, "account_delete"},
                      LoginCase{"OrphanSeenOnlyInTheCacheIsKept", kUser, kUser,
                                World{{{RoleDocument::Tenant, none()},
                                       {RoleDocument::Staff, none()},
                                       {RoleDocument::Player, cachedNone()}}},
                                "TSP", HomeScreen::Login, true, false, "login_failed_msg"},
                      LoginCase{"OrphanWithTheTenantFromTheCacheIsKept", kUser, kUser,
                                World{{{RoleDocument::Tenant, cachedNone()},
                                       {RoleDocument::Staff, none()},
                                       {RoleDocument::Player, none()}}},
                                "TSP", HomeScreen::Login, true, false, "login_failed_msg"},
                      LoginCase{"SuperAdministratorTypedInOtherCaseIsNeverDeleted",
                                QStringLiteral("ADMIN@torvel.test"), kAdmin, kOrphanOnServer, "TSP",
                                HomeScreen::Login, true, false, "login_failed_msg"},
                      LoginCase{"SuperAdministratorAccountInOtherCaseIsNeverDeleted",
                                QStringLiteral("boss@torvel.test"), QStringLiteral("Admin@Torvel.Test"),
                                kOrphanOnServer, "TSP", HomeScreen::Login, true, false, "login_failed_msg"},
                      LoginCase{"FailedTenantReadKeepsTheAccountSignedIn", kUser, kUser,
                                World{{{RoleDocument::Tenant, failed()}}}, "T", HomeScreen::Login, false,
                                false, "login_failed_msg"},
                      LoginCase{"FailedPlayerReadNeverDeletes", kUser, kUser,
                                World{{{RoleDocument::Tenant, none()},
                                       {RoleDocument::Staff, none()},
                                       {RoleDocument::Player, failed()}}},
                                "TSP", HomeScreen::Login, false, false, "login_failed_msg"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Messages for failures ----

struct MessageCase {
    // The raw failure text and the text or key expected on screen.
    const char* name;
    const char* failure;
    const char* shown;
};

class FailureMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(FailureMessage, IsChosenFromTheFailureText) {
    const auto message = torvel::loginFailureMessage(QString::fromUtf8(GetParam().failure));
    EXPECT_EQ((message.key.isEmpty() ? message.text : message.key).toStdString(), GetParam().shown);
}

// Matching works on parts of the failure text. When both error codes appear, user-not-found is
// chosen. The frozen-coach text is shown as a short fixed text, while the frozen player, network
// and other failures get the general key.
INSTANTIATE_TEST_SUITE_P(
    Texts, FailureMessage,
    ::testing::Values(
        MessageCase{"UnknownUser", "user-not-found: no account", "المستخدم غير موجود"},
        MessageCase{"WrongPassword", "wrong-password: the password is wrong", "كلمة المرور خاطئة"},
        MessageCase{"FrozenCoach", "Exception: حسابك مجمد حالياً، يرجى مراجعة الإدارة.", "حسابك مجمد حالياً"},
        MessageCase{"DeletedAccount", "Exception: هذا الحساب تم حذفه", "account_delete"},
        MessageCase{"FirstMatchWins", "user-not-found wrong-password", "المستخدم غير موجود"},
        MessageCase{"FrozenPlayerIsGeneral", "Exception: حساب اللاعب مجمد حالياً.", "login_failed_msg"},
        MessageCase{"NetworkIsGeneral", "network-request-failed: offline", "login_failed_msg"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
