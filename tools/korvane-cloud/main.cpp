// korvane-cloud: the operator's command line for the embedded backend of this installation.
//
//   korvane-cloud accounts list
//   korvane-cloud accounts add <email>            (password from the terminal, unechoed, or --password-stdin)
//   korvane-cloud accounts set-password <email>   (the same)
//   korvane-cloud accounts remove <email>
//   korvane-cloud accounts exists <email>         (exit status 0 when it exists, 1 when not)
//   korvane-cloud settings show                   (secrets masked)
//   korvane-cloud settings get <key>
//   korvane-cloud settings set <key> <value>
//   korvane-cloud documents get <path>
//   korvane-cloud documents set <path> <json>     (whole numbers stay integers, others are reals)
//   korvane-cloud documents delete <path>
//   korvane-cloud documents list <collection>
//   korvane-cloud server init|migrate|add-player ... (the shared server: see server_command.h)
//   korvane-cloud relay --server ...              (the shared server's push sender: see relay_command.h)
//   korvane-cloud serve --database ...            (the network's server: see serve_command.h)

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/cloud/backend/embedded_backend.h"
#include "tools/korvane-cloud/json_values.h"
#include "tools/korvane-cloud/password_prompt.h"
#include "tools/korvane-cloud/relay_command.h"
#include "tools/korvane-cloud/serve_command.h"
#include "tools/korvane-cloud/server_command.h"

using platform::InstallationSettings;
using platform::cloud::EmbeddedBackend;

namespace {

// Exit status 2 marks a command-line mistake, apart from the 1 that fail() returns when an
// operation fails.
int usage() {
    std::cerr << "usage: korvane-cloud accounts list | add <email> | set-password <email> | remove <email> | "
                 "exists <email>\n"
                 "       korvane-cloud settings show | get <key> | set <key> <value>\n"
                 "       korvane-cloud documents get <path> | set <path> <json> | delete <path> | list "
                 "<collection>\n"
                 "       korvane-cloud server init|migrate|add-player --superuser \"<conninfo>\" ...\n"
                 "       korvane-cloud relay --server \"<conninfo>\" ...\n"
                 "       korvane-cloud serve --database \"<conninfo>\" --certificate FILE --key FILE ...\n"
                 "Passwords are read from the terminal without echo, or from standard input with "
                 "--password-stdin.\n";
    return 2;
}

int fail(const QString& message) {
    std::cerr << "korvane-cloud: " << message.toStdString() << std::endl;
    return 1;
}

QString assetsFolder() {
    // Resolved relative to the executable's folder, so the shipped defaults are found beside the
    // installed binary.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/orvix_assets");
}

// Reads the shipped defaults together with the user's settings file; when loading fails, the
// reason goes into error.
std::optional<InstallationSettings> loadSettings(QString* error) {
    return InstallationSettings::load(assetsFolder() + QStringLiteral("/settings.defaults.json"),
                                      InstallationSettings::filePath(), error);
}

// args.value() gives an empty string for a missing entry, so a missing e-mail reaches usage().
// AuthError from the store becomes exit status 1 with its code and message, and an unknown command
// falls through to usage().
int accounts(EmbeddedBackend& backend, const QStringList& args, bool passwordFromStdin) {
    auto& store = backend.embeddedAccounts();
    const QString command = args.value(0);
    const QString email = args.value(1).trimmed();
    try {
        if (command == QStringLiteral("list")) {
            // list is checked before the e-mail test because it takes no e-mail.
            for (const auto& user : store.listUsers()) {
                std::cout << user.uid.toStdString() << "  " << user.email.toStdString()
                          << (user.disabled ? "  (disabled)" : "") << "\n";
            }
            return 0;
        }
        if (email.isEmpty())
            return usage();
        if (command == QStringLiteral("exists"))
            return store.findUserByEmail(email) ? 0 : 1;
        if (command == QStringLiteral("remove")) {
            auto user = store.findUserByEmail(email);
            if (!user)
                return fail(QStringLiteral("no account has the e-mail %1").arg(email));
            store.deleteUser(user->uid);
            std::cout << "removed " << email.toStdString() << "\n";
            return 0;
        }
        if (command == QStringLiteral("add") || command == QStringLiteral("set-password")) {
            auto password = readPassword(QStringLiteral("Password for %1: ").arg(email), passwordFromStdin);
            // readPassword gives no value for an empty or unreadable line, so the account store is
            // never called with an empty password.
            if (!password)
                return fail(QStringLiteral("no password was given"));
            if (command == QStringLiteral("add")) {
                // Created on a throw-away instance, so no operator session is left signed in.
                QString uid = store.createUser(email, *password, QStringLiteral("OperatorTool"));
                store.deleteInstance(QStringLiteral("OperatorTool"));
                std::cout << uid.toStdString() << "\n";
            } else {
                // set-password goes by e-mail directly, with no lookup first, unlike remove.
                store.setPassword(email, *password);
                std::cout << "password changed for " << email.toStdString() << "\n";
            }
            return 0;
        }
    } catch (const platform::cloud::AuthError& e) {
        return fail(QString::fromStdString(e.code() + ": " + e.message()));
    }
    return usage();
}

int settings(const QStringList& args) {
    QString error;
    // The settings are loaded before the command is looked at, so even a bad command fails first
    // when they cannot be read.
    auto loaded = loadSettings(&error);
    if (!loaded)
        return fail(error);
    const QString command = args.value(0);
    if (command == QStringLiteral("show")) {
        std::cout << "# " << InstallationSettings::filePath().toStdString() << "\n";
        for (const QString& key : InstallationSettings::knownKeys()) {
            std::cout << key.toStdString() << " = " << loaded->masked(key).toStdString() << "\n";
        }
        return 0;
    }
    // get goes through masked() just as show does; a wrong number of arguments gives usage.
    if (command == QStringLiteral("get") && args.size() == 2) {
        std::cout << loaded->masked(args[1]).toStdString() << "\n";
        return 0;
    }
    if (command == QStringLiteral("set") && args.size() == 3) {
        // Only the user's own file is written; the shipped defaults stay as they are.
        auto user = InstallationSettings::load(QString(), InstallationSettings::filePath(), &error);
        if (!user)
            return fail(error);
        user->setValue(args[1], args[2]);
        if (!user->save(InstallationSettings::filePath(), &error))
            return fail(
                QStringLiteral("the setting was not saved, the settings file is unchanged (%1)").arg(error));
        return 0;
    }
    return usage();
}

// The path is args[1]; an empty or missing path gives usage for every command, including list,
// where it names the collection.
int documents(EmbeddedBackend& backend, const QStringList& args) {
    auto& store = backend.documents();
    const QString command = args.value(0);
    const std::string path = args.value(1).toStdString();
    if (path.empty())
        return usage();
    if (command == QStringLiteral("get")) {
        auto document = store.getDocument(path);
        // A failed read reports the store's code and message; a successful read can still find no
        // document, which exists reports.
        if (!document)
            return fail(QString::fromStdString(document.error().code + ": " + document.error().message));
        if (!document->exists)
            return fail(QStringLiteral("no document at %1").arg(args[1]));
        std::cout << toJsonText(document->data, true);
        return 0;
    }
    if (command == QStringLiteral("set") && args.size() == 3) {
        std::string error;
        // The JSON arrives as the third argument and is parsed from its UTF-8 bytes; parse
        // refusals are reported word for word.
        auto data = mapFromJsonText(args[2].toUtf8(), &error);
        if (!data)
            return fail(QString::fromStdString(error));
        auto status = store.set(path, *data);
        if (!status)
            return fail(QString::fromStdString(status.error().code + ": " + status.error().message));
        return 0;
    }
    if (command == QStringLiteral("delete")) {
        auto status = store.remove(path);
        if (!status)
            return fail(QString::fromStdString(status.error().code + ": " + status.error().message));
        return 0;
    }
    if (command == QStringLiteral("list")) {
        // Each document of the collection is printed on one line as its path, then its data as
        // compact JSON.
        auto result = store.runQuery(platform::cloud::Query::collection(path));
        if (!result)
            return fail(QString::fromStdString(result.error().code + ": " + result.error().message));
        for (const auto& document : result.value()) {
            std::cout << document.path << "  " << toJsonText(document.data, false) << "\n";
        }
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // removeAll strips the flag from any position, so it may come before or after the area and its
    // arguments.
    bool passwordFromStdin = args.removeAll(QStringLiteral("--password-stdin")) > 0;
    if (args.isEmpty())
        return usage();
    const QString area = args.takeFirst();
    if (area == QStringLiteral("settings"))
        return settings(args);
    if (area == QStringLiteral("relay"))
        return relayCommand(args, loadSettings);
    if (area == QStringLiteral("serve")) {
        QString ignored;
        // The load error is dropped; serve and server receive an empty optional when loading
        // fails.
        return serveCommand(args, loadSettings(&ignored));
    }
    if (area == QStringLiteral("server")) {
        QString ignored;
        return serverCommand(args, passwordFromStdin, loadSettings(&ignored));
    }
    // Only accounts and documents reach the code below, which needs the embedded backend.
    if (area != QStringLiteral("accounts") && area != QStringLiteral("documents"))
        return usage();

    QString error;
    auto loaded = loadSettings(&error);
    if (!loaded)
        return fail(error);
    // A non-empty backend.dataFolder setting replaces the installation's default data folder.
    QString folder = loaded->value(QStringLiteral("backend.dataFolder"));
    auto backend =
        EmbeddedBackend::openAt(folder.isEmpty() ? InstallationSettings::dataFolder() : folder, *loaded);
    // Opening can fail without throwing; the reason comes back through openError().
    if (!backend->isOpen())
        return fail(backend->openError());
    // A shared installation keeps its data on the server, so these commands refuse to run against
    // it.
    if (backend->isShared()) {
        return fail(QStringLiteral("the %1 commands work on the embedded backend; this installation uses the "
                                   "shared server (see \"server\")")
                        .arg(area));
    }
    return area == QStringLiteral("accounts") ? accounts(*backend, args, passwordFromStdin)
                                              : documents(*backend, args);
}
