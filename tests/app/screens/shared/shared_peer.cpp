// The other machine of a two-machine test: a copy of the program with its own data folder and settings
// file, pointed at the gym network's server. It signs in as one user through the accounts the
// authentication plug-in uses, writes one document through the store plug-in and the module's client, as
// that user's copy of the program does, and exits.
//   shared_peer <settingsFile> <dataFolder> <email> <password> request <coachId> <playerId> <playerName>
//               <exercise>          a pending help request of that player (of gym "gymA"), stamped by the
//               server
//   shared_peer <settingsFile> <dataFolder> <email> <password> program <playerId> <coachId> <title>
//                                   a 30-day training program for that player (of gym "gymA"), starting now,
//                                   counted on the gym's quota
//   shared_peer <settingsFile> <dataFolder> <email> <password> plan <diets|supplements> <playerId> <coachId>
//                                   a 30-day diet or supplement plan for that player (of gym "gymA"),
//                                   starting now, counted on the gym's quota
//   shared_peer <settingsFile> <dataFolder> <email> <password> move-player <playerId> <coachId>
//                                   the player goes to that coach
//   shared_peer <settingsFile> <dataFolder> <email> <password> freeze-player <playerId>
//                                   the player is frozen
//   shared_peer <settingsFile> <dataFolder> <email> <password> change-password <newPassword>
//                                   the user changes his own password on this machine
//   shared_peer <settingsFile> <dataFolder> <email> <password> gym-limit <key> <number>
//                                   the administrator sets that limit of gym "gymA"
//   shared_peer <settingsFile> <dataFolder> <email> <password> gym-switch <key> <true|false>
//                                   the administrator turns that kind of plans of gym "gymA" on or off
//   shared_peer <settingsFile> <dataFolder> <email> <password> coach-right <coachId> <key> <true|false>
//                                   the owner gives that coach that right or takes it
// or, instead of writing, follows a live query as that user's screen would:
//   shared_peer <settingsFile> <dataFolder> <email> <password> await-program <playerId>
//                                   prints "listening" once the player's programs first arrive, and exits
//                                   once one is there (1 after 30 seconds without)
// Exit code 0 once the write is committed (or the program arrived), 1 when it failed, 64 on wrong arguments.

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/backend/embedded_backend.h"
#include "platform/engine/binary_messenger.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/settings/installation_settings.h"

namespace {

cloud::EncodableValue text(const QString& value) {
    return cloud::EncodableValue(value.toStdString());
}

QCoro::Task<> write(QStringList args, int* exitCode) {
    const QString kind = args.value(0);
    try {
        if (kind == QStringLiteral("request") && args.size() == 5) {
            cloud::EncodableMap request{
                {cloud::EncodableValue("gymId"), text(QStringLiteral("gymA"))},
                {cloud::EncodableValue("coachId"), text(args[1])},
                {cloud::EncodableValue("playerId"), text(args[2])},
                {cloud::EncodableValue("playerName"), text(args[3])},
                {cloud::EncodableValue("exerciseName"), text(args[4])},
                {cloud::EncodableValue("status"), text(QStringLiteral("pending"))},
                {cloud::EncodableValue("timestamp"), cloud::FieldValue::serverTimestamp()}};
            co_await cloud::Store::instance().collection("help_requests").add(std::move(request));
            *exitCode = 0;
        } else if (kind == QStringLiteral("program") && args.size() == 4) {
            cloud::EncodableMap program{
                {cloud::EncodableValue("playerId"), text(args[1])},
                {cloud::EncodableValue("coachId"), text(args[2])},
                {cloud::EncodableValue("tenantId"), text(QStringLiteral("gymA"))},
                {cloud::EncodableValue("title"), text(args[3])},
                {cloud::EncodableValue("startDate"),
                 text(QDateTime::currentDateTime().toString(Qt::ISODateWithMs))},
                {cloud::EncodableValue("duration"), cloud::EncodableValue(std::int64_t{30})},
                {cloud::EncodableValue("trainingDays"), cloud::EncodableValue(std::int64_t{3})},
                {cloud::EncodableValue("restDays"), cloud::EncodableValue(std::int64_t{1})},
                {cloud::EncodableValue("createdAt"), cloud::FieldValue::serverTimestamp()}};
            // Counted on the gym's quota in the same batch, below its maximum, as the program screen saves
            // it.
            auto& store = cloud::Store::instance();
            cloud::WriteBatch batch = store.batch();
            batch.verify(
                store.collection("tenants").doc("gymA"),
                {{cloud::EncodableValue("usedWorkouts"), cloud::FieldValue::belowField("maxWorkouts", 100)}});
            batch.set(store.collection("programs").doc(), std::move(program));
            batch.update(
                store.collection("tenants").doc("gymA"),
                {{cloud::EncodableValue("usedWorkouts"), cloud::FieldValue::increment(std::int64_t{1})}});
            co_await batch.commit();
            *exitCode = 0;
        } else if (kind == QStringLiteral("plan") && args.size() == 4 &&
                   (args[1] == QStringLiteral("diets") || args[1] == QStringLiteral("supplements"))) {
            const std::string collection = args[1].toStdString();
            const std::string used = args[1] == QStringLiteral("diets") ? "usedDiets" : "usedSupplements";
            const std::string max = args[1] == QStringLiteral("diets") ? "maxDiets" : "maxSupplements";
            cloud::EncodableMap plan{
                {cloud::EncodableValue("playerId"), text(args[2])},
                {cloud::EncodableValue("coachId"), text(args[3])},
                {cloud::EncodableValue("tenantId"), text(QStringLiteral("gymA"))},
                {cloud::EncodableValue("startDate"),
                 text(QDateTime::currentDateTime().toString(Qt::ISODateWithMs))},
                {cloud::EncodableValue("duration"), cloud::EncodableValue(std::int64_t{30})},
                {cloud::EncodableValue("notes"), text(QString())},
                {cloud::EncodableValue("updatedAt"), cloud::FieldValue::serverTimestamp()}};
            // Counted on the gym's quota in the same batch, below its maximum, as the plan editors save it.
            auto& store = cloud::Store::instance();
            cloud::WriteBatch batch = store.batch();
            batch.verify(store.collection("tenants").doc("gymA"),
                         {{cloud::EncodableValue(used), cloud::FieldValue::belowField(max, 100)}});
            batch.set(store.collection(collection).doc(), std::move(plan));
            batch.update(store.collection("tenants").doc("gymA"),
                         {{cloud::EncodableValue(used), cloud::FieldValue::increment(std::int64_t{1})}});
            co_await batch.commit();
            *exitCode = 0;
        } else if (kind == QStringLiteral("move-player") && args.size() == 3) {
            // The player goes to another coach of the gym, as the owner's transfer moves him.
            const auto player = cloud::Store::instance().collection("players").doc(args[1].toStdString());
            cloud::EncodableMap moved{{cloud::EncodableValue("coachId"), text(args[2])}};
            co_await player.update(std::move(moved));
            *exitCode = 0;
        } else if (kind == QStringLiteral("freeze-player") && args.size() == 2) {
            // The player's coach freezes him, as the player's card does.
            const auto player = cloud::Store::instance().collection("players").doc(args[1].toStdString());
            cloud::EncodableMap frozen{{cloud::EncodableValue("isActive"), cloud::EncodableValue(false)}};
            co_await player.update(std::move(frozen));
            *exitCode = 0;
        } else if (kind == QStringLiteral("gym-limit") && args.size() == 3) {
            // The administrator sets one of the gym's limits, as the gym's details screen does.
            const auto gym = cloud::Store::instance().collection("tenants").doc("gymA");
            cloud::EncodableMap limit{{cloud::EncodableValue(args[1].toStdString()),
                                       cloud::EncodableValue(std::int64_t{args[2].toLongLong()})}};
            co_await gym.update(std::move(limit));
            *exitCode = 0;
        } else if (kind == QStringLiteral("gym-switch") && args.size() == 3) {
            // The administrator turns one of the gym's kinds of plans on or off, as the gym's form does.
            const auto gym = cloud::Store::instance().collection("tenants").doc("gymA");
            cloud::EncodableMap change{{cloud::EncodableValue(args[1].toStdString()),
                                        cloud::EncodableValue(args[2] == QStringLiteral("true"))}};
            co_await gym.update(std::move(change));
            *exitCode = 0;
        } else if (kind == QStringLiteral("coach-right") && args.size() == 4) {
            // The gym's owner gives a coach one of his rights over plans or takes it, as the coach's form
            // does.
            const auto coach = cloud::Store::instance().collection("users").doc(args[1].toStdString());
            cloud::EncodableMap change{{cloud::EncodableValue(args[2].toStdString()),
                                        cloud::EncodableValue(args[3] == QStringLiteral("true"))}};
            co_await coach.update(std::move(change));
            *exitCode = 0;
        } else {
            *exitCode = 64;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "shared_peer: %s\n", error.what());
        *exitCode = 1;
    }
    QCoreApplication::exit(*exitCode);
}

}  // namespace

// Follows the player's programs until one arrives.
cloud::ListenerRegistration awaitProgram(const QString& playerId, QObject* context, int* exitCode) {
    QTimer::singleShot(30000, context, [exitCode] {
        std::fprintf(stderr, "shared_peer: no program arrived\n");
        *exitCode = 1;
        QCoreApplication::exit(1);
    });
    auto first = std::make_shared<bool>(true);
    return cloud::Store::instance()
        .collection("programs")
        .where("playerId", cloud::Op::Equal, text(playerId))
        .listen(
            context,
            [exitCode, first](const cloud::QuerySnapshot& snapshot) {
                if (*first) {
                    *first = false;
                    std::printf("listening\n");
                    std::fflush(stdout);
                }
                if (!snapshot.empty()) {
                    *exitCode = 0;
                    QCoreApplication::exit(0);
                }
            },
            [exitCode](const cloud::CloudError& error) {
                std::fprintf(stderr, "shared_peer: %s\n", error.what());
                *exitCode = 1;
                QCoreApplication::exit(1);
            });
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 5)
        return 64;
    QString error;
    auto settings = platform::InstallationSettings::load(QString(), args[0], &error);
    if (!settings) {
        std::fprintf(stderr, "shared_peer: %s\n", qPrintable(error));
        return 1;
    }
    auto backend = platform::cloud::EmbeddedBackend::openAt(args[1], *settings);
    if (!backend->isOpen()) {
        std::fprintf(stderr, "shared_peer: %s\n", qPrintable(backend->openError()));
        return 1;
    }
    try {
        const QString uid = backend->accounts().signIn(args[2], args[3]);
        if (args.value(4) == QStringLiteral("change-password")) {
            if (args.size() != 6)
                return 64;
            backend->accounts().changeOwnPassword(platform::cloud::AccountService::kDefaultInstance, uid,
                                                  args[3], args[5]);
            return 0;
        }
    } catch (const platform::cloud::AuthError& e) {
        std::fprintf(stderr, "shared_peer: %s\n", e.what());
        return 1;
    }
    platform::engine::Messenger messenger;
    platform::plugins::setModuleMessenger(&messenger.moduleSide());
    auto plugin = std::make_unique<platform::plugins::CloudStorePlugin>(&messenger.hostSide(), backend);
    int exitCode = 1;
    QObject context;
    cloud::ListenerRegistration following;
    if (args.value(4) == QStringLiteral("await-program") && args.size() == 6)
        QTimer::singleShot(0, [&] { following = awaitProgram(args[5], &context, &exitCode); });
    else
        QTimer::singleShot(0, [&] { write(args.mid(4), &exitCode); });
    app.exec();
    following.remove();
    plugin.reset();
    platform::plugins::setModuleMessenger(nullptr);
    return exitCode;
}
