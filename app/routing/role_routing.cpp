/*
 * Decides which home screen an account belongs to from its role documents, and reads those
 * documents. The two decide functions only inspect facts: each walks the tenant, staff and player
 * facts in its own order, and at the first fact still absent it returns a decision that names that
 * fact and nothing else; runRoleDecision fills the fact through lookUpRoleDocument and decides
 * again. lookUpRoleDocument asks the backend first and falls back to the local cache, turning a
 * CloudError into a failed fact. loginFailureMessage maps a decision's failure text to the sign-in
 * screen's message.
 */
#include "app/routing/role_routing.h"

#include <QDebug>

#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel {

namespace {

// This text contains the substring loginFailureMessage looks for on a frozen account, so a frozen
// coach is shown that fixed message.
const QString kFrozenCoachFailure = QStringLiteral("حسابك مجمد حالياً، يرجى مراجعة الإدارة.");
const QString kFrozenPlayerFailure = QStringLiteral("حساب اللاعب مجمد حالياً.");

// A decision with only `needs` set: decided() is false, so the caller looks the document up and
// decides again.
RoleDecision ask(RoleDocument document) {
    RoleDecision decision;
    decision.needs = document;
    return decision;
}

RoleDecision goTo(HomeScreen home) {
    RoleDecision decision;
    decision.home = home;
    return decision;
}

// Exact match only; an empty configured address matches nobody, an empty e-mail included.
bool exactlySuperAdmin(const QString& email, const QString& superAdmin) {
    return !superAdmin.isEmpty() && email == superAdmin;
}

}  // namespace

// A missing fact still records where the answer came from, which decideLoginRoute checks before
// deleting an account.
DocumentFact DocumentFact::missing(bool fromServer) {
    DocumentFact fact;
    fact.fromServer = fromServer;
    return fact;
}

DocumentFact DocumentFact::found(bool inactive, const QString& role, bool fromServer) {
    DocumentFact fact;
    fact.exists = true;
    fact.inactive = inactive;
    fact.role = role;
    fact.fromServer = fromServer;
    return fact;
}

DocumentFact DocumentFact::failure(const QString& error) {
    DocumentFact fact;
    fact.failed = true;
    fact.error = error;
    return fact;
}

std::optional<DocumentFact>& RoleFacts::of(RoleDocument document) {
    switch (document) {
        case RoleDocument::Tenant:
            return tenant;
        case RoleDocument::Player:
            return player;
        case RoleDocument::Staff:
            break;
    }
    return staff;
}

bool sameEmailIgnoringCase(const QString& a, const QString& b) {
    // Both sides are trimmed before the comparison; only the first is checked for emptiness, and
    // an empty second side cannot equal a non-empty first one.
    return !a.trimmed().isEmpty() && a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

RoleDecision decideSplashRoute(const RoleFacts& facts) {
    // On the splash only the backend's own e-mail is compared, exactly; typedEmail is empty there.
    if (exactlySuperAdmin(facts.signedInEmail, facts.superAdminEmail))
        return goTo(HomeScreen::Dashboard);

    auto failed = [](const DocumentFact& fact) {
        RoleDecision decision;
        decision.log = QStringLiteral("Error in checkUserRole: ") + fact.error;
        return decision;
    };

    // Each fact goes through three steps: absent asks for it, failed ends with a log line and no
    // sign-out, existing decides; only a fact that exists but leads nowhere moves on to the next
    // document.
    if (!facts.tenant)
        return ask(RoleDocument::Tenant);
    if (facts.tenant->failed)
        return failed(*facts.tenant);
    if (facts.tenant->exists)
        return goTo(HomeScreen::GymDashboard);

    if (!facts.player)
        return ask(RoleDocument::Player);
    if (facts.player->failed)
        return failed(*facts.player);
    if (facts.player->exists) {
        if (facts.player->inactive) {
            RoleDecision decision;
            decision.signOut = true;
            decision.log = QStringLiteral("⛔ حساب اللاعب مجمد");
            return decision;
        }
        return goTo(HomeScreen::PlayerMain);
    }

    if (!facts.staff)
        return ask(RoleDocument::Staff);
    if (facts.staff->failed)
        return failed(*facts.staff);
    if (facts.staff->exists) {
        if (facts.staff->inactive) {
            RoleDecision decision;
            decision.signOut = true;
            decision.log = QStringLiteral("⛔ حساب المدرب مجمد");
            return decision;
        }
        // A staff record with any role other than "coach" falls through to the not-found outcome,
        // whose home stays Login.
        if (facts.staff->role == QLatin1String("coach"))
            return goTo(HomeScreen::CoachDashboard);
    }

    // No document led anywhere: home stays Login and the account stays signed in.
    RoleDecision decision;
    decision.log = QStringLiteral(
        "⚠️ لم يتم العثور على بيانات الدور في الكاش أو "
        "السيرفر.");
    return decision;
}

RoleDecision decideLoginRoute(const RoleFacts& facts, const QString& accountDeletedText) {
    // Here the typed e-mail is compared, exactly; the case-insensitive comparison comes only at
    // the deletion step.
    if (exactlySuperAdmin(facts.typedEmail, facts.superAdminEmail))
        return goTo(HomeScreen::Dashboard);

    // A read that fails leaves the account signed in; the general message follows.
    auto failed = [](const DocumentFact& fact) {
        RoleDecision decision;
        decision.failure = fact.error;
        decision.log = QStringLiteral("Login role look-up failed: ") + fact.error;
        return decision;
    };

    if (!facts.tenant)
        return ask(RoleDocument::Tenant);
    if (facts.tenant->failed)
        return failed(*facts.tenant);
    if (facts.tenant->exists)
        return goTo(HomeScreen::GymDashboard);

    // The sign-in order reads the staff record before the player document, the reverse of the
    // splash order.
    if (!facts.staff)
        return ask(RoleDocument::Staff);
    if (facts.staff->failed)
        return failed(*facts.staff);
    if (facts.staff->exists) {
        if (facts.staff->inactive) {
            RoleDecision decision;
            decision.signOut = true;
            decision.failure = kFrozenCoachFailure;
            return decision;
        }
        if (facts.staff->role == QLatin1String("coach"))
            return goTo(HomeScreen::CoachDashboard);
    }

    if (!facts.player)
        return ask(RoleDocument::Player);
    if (facts.player->failed)
        return failed(*facts.player);
    if (facts.player->exists) {
        if (facts.player->inactive) {
            RoleDecision decision;
            decision.signOut = true;
            decision.failure = kFrozenPlayerFailure;
            return decision;
        }
        return goTo(HomeScreen::PlayerMain);
    }

    // No document of any kind. The account goes only when the backend itself said so for every look-up,
    // and never when it is (in any letter case) the super administrator's.
    RoleDecision decision;
    // Set first so the deleting branch reports the caller's account-deleted text; the other branch
    // overwrites it.
    decision.failure = accountDeletedText;
    // All three facts can be dereferenced here: to reach this point each was given, did not fail
    // and led to no home.
    const bool answeredByBackend =
        facts.tenant->fromServer && facts.staff->fromServer && facts.player->fromServer;
    const bool superAdmin = sameEmailIgnoringCase(facts.typedEmail, facts.superAdminEmail) ||
                            sameEmailIgnoringCase(facts.signedInEmail, facts.superAdminEmail);
    // For example, three backend answers of missing for an account that is not the administrator's
    // delete it; if one answer came from the cache, the account is only signed out.
    if (answeredByBackend && !superAdmin) {
        decision.deleteAccount = true;
        decision.log = QStringLiteral("🚨 حساب يتيم (بدون وثيقة). جاري الحذف من Auth...");
    } else {
        decision.signOut = true;
        decision.failure = QStringLiteral("no role document could be confirmed for this account");
        decision.log = superAdmin ? QStringLiteral(
                                        "Sign-in: no role document; the account is the super "
                                        "administrator's and is kept.")
                                  : QStringLiteral(
                                        "Sign-in: no role document in the local cache; the "
                                        "account is kept until the backend can be asked.");
    }
    return decision;
}

LoginFailureMessage loginFailureMessage(const QString& failureText) {
    // Checked in this order and the first match wins; a text that matches none gets the general
    // login_failed_msg key.
    if (failureText.contains(QLatin1String("user-not-found")))
        return {QStringLiteral("المستخدم غير موجود"), {}};
    if (failureText.contains(QLatin1String("wrong-password")))
        return {QStringLiteral("كلمة المرور خاطئة"), {}};
    if (failureText.contains(QStringLiteral("حسابك مجمد")))
        return {QStringLiteral("حسابك مجمد حالياً"), {}};
    if (failureText.contains(QStringLiteral("تم حذفه")))
        return {{}, QStringLiteral("account_delete")};
    return {{}, QStringLiteral("login_failed_msg")};
}

namespace {

const char* collectionOf(RoleDocument document) {
    switch (document) {
        case RoleDocument::Tenant:
            return "tenants";
        case RoleDocument::Player:
            return "players";
        case RoleDocument::Staff:
            break;
    }
    return "users";
}

DocumentFact factOf(const cloud::DocumentSnapshot& document, bool fromServer) {
    if (!document.exists)
        return DocumentFact::missing(fromServer);
    const cloud::EncodableValue& active = document.get("isActive");
    // Only an explicit false freezes an account; a missing or non-boolean isActive counts as
    // active.
    const bool inactive = active.is<bool>() && !active.as<bool>();
    const cloud::EncodableValue& role = document.get("role");
    return DocumentFact::found(
        inactive, role.is<std::string>() ? QString::fromStdString(role.as<std::string>()) : QString(),
        fromServer);
}

QCoro::Task<DocumentFact> readOnce(RoleDocument document, const cloud::User& user, cloud::Source source) {
    auto& store = cloud::Store::instance();
    // The staff record is fetched by the account's uid; the other two are queried by e-mail,
    // taking the first match only.
    if (document == RoleDocument::Staff) {
        auto snapshot =
            co_await store.collection(collectionOf(document)).doc(user.uid.toStdString()).get(source);
        // A cache read that finds no staff document throws, so lookUpRoleDocument reports a failed
        // fact rather than a cached missing one.
        if (source == cloud::Source::Cache && !snapshot.exists)
            throw cloud::CloudError("unavailable", "the document is neither on the server nor in the cache");
        co_return factOf(snapshot, !snapshot.metadata.isFromCache);
    }
    auto snapshot = co_await store.collection(collectionOf(document))
                        .where("email", cloud::Op::Equal, user.email.toStdString())
                        .limit(1)
                        .get(source);
    const bool fromServer = !snapshot.metadata.isFromCache;
    if (snapshot.empty())
        co_return DocumentFact::missing(fromServer);
    co_return factOf(snapshot.documents.front(), fromServer);
}

QString describe(const cloud::CloudError& error) {
    return QString::fromStdString(error.code()) + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

}  // namespace

QCoro::Task<DocumentFact> lookUpRoleDocument(RoleDocument document, cloud::User user) {
    // The server error is kept in a variable because co_await is not allowed inside a catch
    // handler, so the cache read must happen after the handler ends.
    QString serverError;
    try {
        // Only a CloudError leads to the cache; any other exception passes out of the task.
        co_return co_await readOnce(document, user, cloud::Source::Server);
    } catch (const cloud::CloudError& error) {
        serverError = describe(error);
    }
    qDebug().noquote() << "Role look-up: the server did not answer (" + serverError + "); reading the cache.";
    try {
        DocumentFact fact = co_await readOnce(document, user, cloud::Source::Cache);
        // Forced to false whatever the metadata says, because this answer came through the cache
        // path.
        fact.fromServer = false;
        co_return fact;
    } catch (const cloud::CloudError& error) {
        // Both reads failed: the fact carries the cache error, and the decide functions stop on it
        // without signing out.
        co_return DocumentFact::failure(describe(error));
    }
}

}  // namespace torvel
