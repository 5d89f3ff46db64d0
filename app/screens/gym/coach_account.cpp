/*
 * Backs the coach form with field checks and the cloud writes for coaches. createCoach runs a
 * fixed sequence: AdminService makes the sign-in account on the kCoachApp instance, the current
 * user of that same instance supplies the new uid, and coachRecord's staff document is stored
 * under that uid in the users collection. Only after that is the account kept and the branch's
 * exercises copied through cloneTenantExercises. A failure between the account and the record
 * discards the account and rethrows, while a failed copy is only logged. updateCoach rewrites just
 * the editable fields, and fetchTenantPermissions reads the gym's three feature flags.
 */
#include "app/screens/gym/coach_account.h"

#include <QDebug>
#include <exception>
#include <set>

#include "app/models/document_keys.h"
#include "app/models/iso_date.h"
#include "app/screens/admin/admin_service.h"
#include "app/screens/gym/branch_feeds.h"
#include "app/screens/gym/gym_rules.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/clock.h"

namespace torvel::gym {

namespace {

// Texts go into the store as UTF-8 std::string values.
cloud::EncodableValue textValue(const QString& value) {
    return cloud::EncodableValue(value.toStdString());
}
cloud::EncodableValue key(const char* name) {
    return cloud::EncodableValue(name);
}

// The full staff document for a new coach: the role is fixed to "coach", the account starts
// active, and createdAt is the clock's current time as ISO text. Name and phone are stored as
// typed, while the e-mail arrives already trimmed from createCoach.
cloud::EncodableMap coachRecord(const NewCoach& coach, const QString& email, const QString& tenantId,
                                const QString& branch, const CoachPermissions& permissions) {
    namespace keys = models::user_keys;
    cloud::EncodableMap record;
    record[key(keys::kName)] = textValue(coach.name);
    record[key(keys::kEmail)] = textValue(email);
    record[key(keys::kPhone)] = textValue(coach.phone);
    record[key(keys::kRole)] = cloud::EncodableValue("coach");
    record[key(keys::kTenantId)] = textValue(tenantId);
    record[key(keys::kBranch)] = textValue(branch);
    record[key(keys::kCreatedAt)] = textValue(models::toIsoText(platform::toolkit::Clock::now()));
    record[key(keys::kIsActive)] = cloud::EncodableValue(true);
    record[key(keys::kCanManageWorkouts)] = cloud::EncodableValue(permissions.workouts);
    record[key(keys::kCanManageDiets)] = cloud::EncodableValue(permissions.diets);
    record[key(keys::kCanManageSupplements)] = cloud::EncodableValue(permissions.supplements);
    return record;
}

}  // namespace

// Whitespace-only names fail. For example, "  " trims to empty and yields the required_field key.
QString validateCoachName(const QString& name) {
    return name.trimmed().isEmpty() ? QStringLiteral("required_field") : QString();
}

// The only test is whether an '@' is present: "a@" passes, while "abc" yields invalid_email.
QString validateCoachEmail(const QString& email) {
    return email.contains(QLatin1Char('@')) ? QString() : QStringLiteral("invalid_email");
}

// Length is counted after trimming, matching what createCoach sends. " abcde " trims to 5
// characters and fails, while "abcdef" passes.
QString validateCoachPassword(const QString& password) {
    return password.trimmed().size() < 6 ? QStringLiteral("password_length_error") : QString();
}

// A missing gym document or any read error yields nullopt, never defaults. flagIsOn decides each
// flag from the gym's data.
QCoro::Task<std::optional<CoachPermissions>> fetchTenantPermissions(QString tenantId) {
    try {
        const cloud::DocumentReference reference =
            cloud::Store::instance().collection(models::collections::kTenants).doc(tenantId.toStdString());
        const cloud::DocumentSnapshot gym = co_await reference.get();
        if (!gym.exists) {
            qDebug().noquote() << "⚠️ لم يتم العثور على وثيقة النادي";
            co_return std::nullopt;
        }
        // The flags are given in field order: workouts, diets, supplements.
        co_return CoachPermissions{flagIsOn(gym.data, "hasWorkouts"), flagIsOn(gym.data, "hasDiets"),
                                   flagIsOn(gym.data, "hasSupplements")};
    } catch (const std::exception& error) {
        qDebug().noquote() << "❌ فشل جلب صلاحيات النادي: " + QString::fromUtf8(error.what());
        co_return std::nullopt;
    }
}

QCoro::Task<QString> createCoach(QString tenantId, QString branch, NewCoach coach,
                                 CoachPermissions permissions) {
    // The service is bound to the coach instance. The user read back below comes from that same
    // instance.
    AdminService accounts{QString::fromLatin1(kCoachApp)};
    const QString email = coach.email.trimmed();
    const QString password = coach.password.trimmed();
    // This call sits outside the try block, so its failure propagates directly with no account to
    // discard.
    co_await accounts.createAuthUser(email, password);
    QString coachId;
    // The error is stored rather than handled inside the catch block because a coroutine cannot
    // co_await inside a handler. The clean-up below needs to await.
    std::exception_ptr failure;
    try {
        const QString appName = QString::fromLatin1(kCoachApp);
        const auto user = co_await cloud::Auth::instance(appName).fetchCurrentUser();
        // Without a signed-in user there is no uid to key the record on. This is treated like any
        // other failure, and the created account is discarded.
        if (!user)
            throw std::runtime_error("the created account is not signed in on the coach instance");
        coachId = user->uid;
        cloud::EncodableMap record = coachRecord(coach, email, tenantId, branch, permissions);
        const cloud::DocumentReference reference =
            cloud::Store::instance().collection(models::collections::kUsers).doc(coachId.toStdString());
        co_await reference.set(std::move(record));
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // The account is discarded before rethrowing, so the same e-mail can be used on a new attempt.
    if (failure) {
        co_await accounts.discardCreatedAccount();
        std::rethrow_exception(failure);
    }
    // This point is reached only once the record exists. cloneTenantExercises catches its own
    // errors, so a failed copy cannot undo the coach.
    co_await accounts.keepCreatedAccount();
    co_await cloneTenantExercises(tenantId, branch, coachId);
    co_return coachId;
}

// This uses update, not set, so only these five fields change. Role, branch, tenant, creation time
// and active state stay as stored.
QCoro::Task<> updateCoach(QString coachId, QString name, QString phone, CoachPermissions permissions) {
    namespace keys = models::user_keys;
    cloud::EncodableMap fields;
    fields[key(keys::kName)] = textValue(name);
    fields[key(keys::kPhone)] = textValue(phone);
    fields[key(keys::kCanManageWorkouts)] = cloud::EncodableValue(permissions.workouts);
    fields[key(keys::kCanManageDiets)] = cloud::EncodableValue(permissions.diets);
    fields[key(keys::kCanManageSupplements)] = cloud::EncodableValue(permissions.supplements);
    const cloud::DocumentReference reference =
        cloud::Store::instance().collection(models::collections::kUsers).doc(coachId.toStdString());
    co_await reference.update(std::move(fields));
}

// The exercise query is by tenant. Membership of each exercise's coachId in the branch's coach ids
// is what limits the copy to the branch.
QCoro::Task<int> cloneTenantExercises(QString tenantId, QString branch, QString newCoachId) {
    int copied = 0;
    try {
        const cloud::Query coachQuery = branchCoachQuery(tenantId, branch);
        const cloud::QuerySnapshot coaches = co_await coachQuery.get();
        // A branch without coaches has no source exercises, so nothing is read further.
        if (coaches.empty()) {
            qDebug().noquote() << "ℹ️ لا يوجد ما يُنسخ";
            co_return 0;
        }
        std::set<std::string> coachIds;
        for (const auto& coach : coaches.documents)
            coachIds.insert(coach.id);
        auto& store = cloud::Store::instance();
        const cloud::Query gymExercises = store.collection(models::collections::kExercises)
                                              .where("tenantId", cloud::Op::Equal, textValue(tenantId));
        const cloud::QuerySnapshot exercises = co_await gymExercises.get();
        // The first exercise met for each exact name is kept, with no trimming or case folding.
        // With two "Squat" documents, only the one the query returns first is copied.
        std::set<std::string> seenNames;
        cloud::WriteBatch batch = store.batch();
        int count = 0;
        const std::string now = models::toIsoText(platform::toolkit::Clock::now()).toStdString();
        for (const auto& exercise : exercises.documents) {
            const auto* coachId = exercise.get("coachId").getIf<std::string>();
            const auto* name = exercise.get("name").getIf<std::string>();
            // Missing or non-string fields become empty strings. An empty owner matches none of
            // the coach ids returned by the query, so that exercise is skipped.
            const std::string owner = coachId != nullptr ? *coachId : std::string();
            const std::string title = name != nullptr ? *name : std::string();
            if (!coachIds.contains(owner) || !seenNames.insert(title).second)
                continue;
            // The copy keeps every field of the source, including any video address, and replaces
            // only owner, creation time and tenant. It goes to a new document from doc() without
            // an id.
            cloud::EncodableMap copy = exercise.data;
            copy[key("coachId")] = textValue(newCoachId);
            copy[key("createdAt")] = cloud::EncodableValue(now);
            copy[key("tenantId")] = textValue(tenantId);
            batch.set(store.collection(models::collections::kExercises).doc(), std::move(copy));
            ++copied;
            // The batch is committed at every 400 queued writes and a fresh one is started: the
            // 400th set makes count 400, which passes the > 399 test. For example, 950 copies
            // commit as 400, 400 and a final 150 below.
            if (++count > 399) {
                co_await batch.commit();
                batch = store.batch();
                count = 0;
            }
        }
        // The remainder is committed here. This is skipped when the total was an exact multiple of
        // 400.
        if (count > 0)
            co_await batch.commit();
        qDebug().noquote() << QStringLiteral("✅ تم نسخ %1 تمرين لفرع %2").arg(copied).arg(branch);
    } catch (const std::exception& error) {
        qDebug().noquote() << "❌ فشل نسخ التمارين: " + QString::fromUtf8(error.what());
    }
    co_return copied;
}

}  // namespace torvel::gym
