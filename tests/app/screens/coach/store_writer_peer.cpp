// A second copy of the program on a test's data folder: it opens the folder's embedded backend behind the
// store plug-in, writes one document through the module's client, as the player's copy of the program does,
// and exits.
//   store_writer_peer request <dataFolder> <coachId> <playerName> <exerciseName>
//                                                       a pending help request stamped by the store
//   store_writer_peer player <dataFolder> <coachId> <name>
//                                                       a player of that coach, joined now (local time)
// Exit code 0 once the write is committed, 1 when it failed, 64 on wrong arguments.

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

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
    const QString coachId = args.value(2);
    try {
        if (kind == QStringLiteral("request") && args.size() == 5) {
            cloud::EncodableMap request{
                {cloud::EncodableValue("coachId"), text(coachId)},
                {cloud::EncodableValue("playerId"), text(QStringLiteral("peer"))},
                {cloud::EncodableValue("playerName"), text(args[3])},
                {cloud::EncodableValue("exerciseName"), text(args[4])},
                {cloud::EncodableValue("status"), text(QStringLiteral("pending"))},
                {cloud::EncodableValue("timestamp"), cloud::FieldValue::serverTimestamp()}};
            co_await cloud::Store::instance().collection("help_requests").add(std::move(request));
            *exitCode = 0;
        } else if (kind == QStringLiteral("player") && args.size() == 4) {
            cloud::EncodableMap player{{cloud::EncodableValue("coachId"), text(coachId)},
                                       {cloud::EncodableValue("name"), text(args[3])},
                                       {cloud::EncodableValue("isActive"), cloud::EncodableValue(true)},
                                       {cloud::EncodableValue("joinedAt"),
                                        text(QDateTime::currentDateTime().toString(Qt::ISODateWithMs))}};
            co_await cloud::Store::instance().collection("players").add(std::move(player));
            *exitCode = 0;
        } else {
            *exitCode = 64;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store_writer_peer: %s\n", error.what());
        *exitCode = 1;
    }
    QCoreApplication::exit(*exitCode);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 4)
        return 64;
    auto settings = platform::InstallationSettings::load(QString(), QString(), nullptr);
    if (!settings)
        return 1;
    auto backend = platform::cloud::EmbeddedBackend::openAt(args[1], *settings);
    if (!backend->isOpen()) {
        std::fprintf(stderr, "store_writer_peer: %s\n", qPrintable(backend->openError()));
        return 1;
    }
    platform::engine::Messenger messenger;
    platform::plugins::setModuleMessenger(&messenger.moduleSide());
    auto plugin = std::make_unique<platform::plugins::CloudStorePlugin>(&messenger.hostSide(), backend);
    int exitCode = 1;
    QTimer::singleShot(0, [&] { write(args, &exitCode); });
    app.exec();
    plugin.reset();
    platform::plugins::setModuleMessenger(nullptr);
    return exitCode;
}
