/*
 * Deletes a signed-in player's data and then the account, in a fixed order. The password is
 * checked first by signing in again. Next, a CascadeBatch removes programs with their daily
 * workouts, the diet, supplement and help-request documents, the measurements, and the progress
 * reports with their stored pictures. Then come the profile picture, the player document and,
 * last, the sign-in account. Each failing stage throws an AccountDeletionError whose kind tells
 * the caller which stage failed. A module counter held from the data stage onward lets inProgress
 * report a running deletion.
 */
#include "app/screens/player/player_account_deletion.h"

#include <QDebug>

#include "app/screens/player/player_rules.h"
#include "app/services/refusal_text.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/stored_images.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/localization.h"

namespace torvel::player {

namespace {

// Raised by each RunningMark and lowered by its destructor, so the count also drops when run
// leaves by an exception.
int g_running = 0;

struct RunningMark {
    RunningMark() { ++g_running; }
    ~RunningMark() { --g_running; }
};

// Deletes a stored picture by its address; never fails.
QCoro::Task<> safeDeleteImage(QString url) {
    // Empty addresses and those isStoredImage rejects are skipped. Removal errors are logged and
    // swallowed, so a picture never stops the deletion.
    if (url.isEmpty() || !isStoredImage(url))
        co_return;
    try {
        co_await removeStoredImage(url);
    } catch (const std::exception& error) {
        qDebug().noquote() << "Stored picture not deleted: " + QString::fromUtf8(error.what());
    }
}

// Queues one delete per document and counts it. The batch gets a chance to commit after each one,
// not only at the end.
QCoro::Task<> queueAll(CascadeBatch& batch, const cloud::QuerySnapshot& documents) {
    for (const auto& document : documents.documents) {
        batch.batch().remove(cloud::Store::instance().doc(document.path));
        batch.counted();
        co_await batch.commitIfNeeded();
    }
}

// Matched on the error's text, since a plain std::exception carries no code.
bool mentionsRecentLogin(const std::exception& error) {
    return QString::fromUtf8(error.what()).contains(QLatin1String("requires-recent-login"));
}

}  // namespace

bool AccountDeletion::inProgress() {
    return g_running > 0;
}

QCoro::Task<> AccountDeletion::run(QString playerId, QString password) {
    const std::optional<cloud::User> user = cloud::Auth::instance().currentUser();
    // With no user or an empty id, nothing is touched and a Data error is raised.
    if (!user || playerId.isEmpty())
        throw AccountDeletionError(AccountDeletionError::Kind::Data, "no signed-in player",
                                   platform::toolkit::tr(QStringLiteral("err_not_signed_in")));

    // The password first: a wrong one leaves everything as it was.
    try {
        const QString email = user->email;
        co_await cloud::Auth::instance().signIn(email, password);
    } catch (const cloud::AuthException& error) {
        // "too-many-requests" maps to TooManyAttempts. Any other sign-in failure is treated as a
        // wrong password.
        throw AccountDeletionError(error.code() == "too-many-requests"
                                       ? AccountDeletionError::Kind::TooManyAttempts
                                       : AccountDeletionError::Kind::WrongPassword,
                                   error.what());
    } catch (const std::exception& error) {
        throw AccountDeletionError(AccountDeletionError::Kind::WrongPassword, error.what());
    }

    // From here until run ends, inProgress reports true.
    RunningMark running;
    const std::string id = playerId.toStdString();
    auto& store = cloud::Store::instance();
    try {
        CascadeBatch batch;
        const auto programQuery = store.collection("programs").where("playerId", cloud::Op::Equal, id);
        const auto programs = co_await programQuery.get();
        // Each program's daily workouts are queued before the program document itself.
        for (const auto& program : programs.documents) {
            const auto dayQuery = store.doc(program.path).collection("daily_workouts");
            const auto days = co_await dayQuery.get();
            co_await queueAll(batch, days);
            batch.batch().remove(store.doc(program.path));
            batch.counted();
            co_await batch.commitIfNeeded();
        }
        for (const char* collection : {"diets", "supplements", "help_requests"}) {
            const auto planQuery = store.collection(collection).where("playerId", cloud::Op::Equal, id);
            const auto plans = co_await planQuery.get();
            co_await queueAll(batch, plans);
        }
        const auto playerRef = store.doc("players/" + id);
        const auto measurementQuery = playerRef.collection("measurements");
        const auto measurements = co_await measurementQuery.get();
        co_await queueAll(batch, measurements);
        const auto reportQuery = playerRef.collection("progress_reports");
        const auto reports = co_await reportQuery.get();
        for (const auto& report : reports.documents) {
            const auto& image = report.get("imageUrl");
            // An imageUrl that is neither null nor text aborts the stage as a Data error before
            // that report is removed. A text address has its picture removed first.
            if (!image.isNull() && !image.is<std::string>())
                throw std::runtime_error("a progress report's imageUrl is not text");
            if (image.is<std::string>()) {
                const QString address = QString::fromStdString(image.as<std::string>());
                co_await safeDeleteImage(address);
            }
            batch.batch().remove(store.doc(report.path));
            batch.counted();
            co_await batch.commitIfNeeded();
        }
        // Writes the deletes still queued after the last commitIfNeeded. Without it, the tail of
        // the batch would stay.
        co_await batch.commitRest();
    } catch (const std::exception& error) {
        // Any failure in this stage becomes a Data error carrying refusalText's message. Batches
        // already committed are not undone here.
        throw AccountDeletionError(AccountDeletionError::Kind::Data, error.what(), refusalText(error));
    }

    const auto playerDocument = store.doc("players/" + id);
    try {
        const auto player = co_await playerDocument.get();
        // A missing player document means there is no photo. A read failure is only logged, so the
        // document delete below still runs.
        const QString photo = player.exists ? textOf(player.data, "profileUrl") : QString();
        co_await safeDeleteImage(photo);
    } catch (const std::exception& error) {
        qDebug().noquote() << "Player photo not read: " + QString::fromUtf8(error.what());
    }

    try {
        // If this removal fails, run throws a Data error with a fixed message, and the sign-in
        // account is left in place.
        co_await playerDocument.remove();
        qDebug().noquote() << QStringLiteral("✅ تم حذف وثيقة اللاعب بنجاح");
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("❌ فشل حذف الوثيقة: ") + QString::fromUtf8(error.what());
        throw AccountDeletionError(AccountDeletionError::Kind::Data, error.what(),
                                   QStringLiteral("فشل في حذف البيانات، يرجى المحاولة مرة أخرى."));
    }

    // The account last; its failure is reported, never taken for success.
    try {
        // The password is passed again here. A failure whose text mentions requires-recent-login
        // is reported with just that code, and any other with its own text, both as Kind::Account.
        co_await cloud::Auth::instance().deleteCurrentUser(password);
        qDebug().noquote() << QStringLiteral("✅ تم حذف المستخدم من Auth");
    } catch (const std::exception& error) {
        qWarning().noquote() << "Sign-in account not deleted: " + QString::fromUtf8(error.what());
        throw AccountDeletionError(AccountDeletionError::Kind::Account,
                                   mentionsRecentLogin(error) ? "requires-recent-login" : error.what());
    }
}

}  // namespace torvel::player
