/*
 * Runs the "server" subcommands init, migrate and add-player against a PostgreSQL server.
 * serverCommand picks the flags each subcommand accepts, resolves the database name and connects
 * as the superuser to a maintenance database ("postgres" unless the conninfo names one). init
 * creates the project database when it is missing; migrate and add-player require that it exists
 * already. Each then reconnects to the project database: init and migrate bring the schema current
 * and may open the server role's login with a SCRAM verifier, and add-player writes one players
 * document inside a transaction. A BackendError from any step gives exit status 1; usage errors
 * give 2.
 */
#include "tools/korvane-cloud/server_command.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/cloud/accounts/account_checks.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/server/db/pg_documents.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "platform/cloud/server/db/server_settings.h"
#include "tools/korvane-cloud/password_prompt.h"

using namespace platform::cloud;

namespace {

// Status 2 marks wrong arguments; serverFail returns 1 for everything else.
int serverUsage() {
    std::cerr
        << "usage: korvane-cloud server init --superuser \"<conninfo>\" [--database NAME] --admin-email E "
           "[--server-password-file FILE|-] [--password-stdin]\n"
           "       korvane-cloud server migrate --superuser \"<conninfo>\" [--database NAME] "
           "[--server-password-file FILE|-]\n"
           "       korvane-cloud server add-player --superuser \"<conninfo>\" [--database NAME] --email "
           "COACH "
           "--coach TRAINER\n";
    return 2;
}

int serverFail(const std::string& message) {
    std::cerr << "korvane-cloud: " << message << std::endl;
    return 1;
}

// "--name value" pairs; nullopt when one lacks its value or is not among `known`.
std::optional<std::map<QString, QString>> options(const QStringList& arguments, const QStringList& known) {
    std::map<QString, QString> found;
    // Pairs are read two at a time: a trailing flag without a value, or a flag not in `known`,
    // yields nullopt; a repeated flag keeps its last value.
    for (int i = 0; i < arguments.size(); i += 2) {
        if (!known.contains(arguments[i]) || i + 1 >= arguments.size())
            return std::nullopt;
        found[arguments[i]] = arguments[i + 1];
    }
    return found;
}

// {3, 4} gives "3, 4"; an empty list gives an empty string.
std::string joined(const std::vector<int>& numbers) {
    std::string text;
    for (int number : numbers)
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Failed logins are slowed by the server alone (a client may skip the program's own back-off): says what
// to set while they are not.
void warnWithoutSignInDelay(PgConnection& project) {
    // Only the text "0" leads to the warning; any other answer returns without a word.
    if (project.exec("SELECT public.account_sign_in_delay()").text(0, 0) != "0")
        return;
    std::cerr << "korvane-cloud: warning: this server answers failed sign-ins at once, so passwords can be "
                 "guessed at full speed; set shared_preload_libraries = 'auth_delay' and "
                 "auth_delay.milliseconds = 1000 in postgresql.conf, and restart the server\n";
}

// The password of the server's role: the first line of `file`, or of standard input for "-".
std::optional<std::string> serverPasswordFrom(const QString& file) {
    if (file == QStringLiteral("-")) {
        // "-" reads one line of standard input through readPassword; when none comes the result is
        // nullopt.
        auto line = readPassword(QStringLiteral("Password for the server's role: "), true);
        return line ? std::optional<std::string>(line->toStdString()) : std::nullopt;
    }
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::string line = source.readLine().trimmed().toStdString();
    // An empty first line counts as no password, which serverCommand reports as nothing readable.
    return line.empty() ? std::nullopt : std::optional<std::string>(line);
}

// Lets the server's role (`korvane-cloud serve`) log in with `password`, which reaches the database only
// as a SCRAM verifier.
void openServerLogin(PgConnection& project, const std::string& database, const std::string& password) {
    const std::string role = projectRole(database, "server");
    // The role and the verifier are quoted by the connection; the plain password never appears in
    // the SQL, only the verifier, which is computed with the role's name.
    project.exec("ALTER ROLE " + project.quoteIdentifier(role) + " LOGIN PASSWORD " +
                 project.quoteLiteral(project.scramVerifier(password, role)));
    std::cout << "the server's role " << role << " may log in with the password given\n";
}

// Applies what the schema lacks and says what was done; true when something was.
bool migrate(PgConnection& project, const std::string& database) {
    std::vector<std::string> definitions;
    // migrateSchema returns the numbers of the changes it applied and fills `definitions` with the
    // names of the definitions it installed.
    const auto applied = migrateSchema(project, &definitions);
    // The warning is checked on every run, whether or not the schema changed.
    warnWithoutSignInDelay(project);
    if (applied.empty() && definitions.empty()) {
        std::cout << "schema of " << database << " is current (version " << schemaVersion(project) << ")\n";
        return false;
    }
    std::cout << "schema of " << database << " updated to version " << schemaVersion(project) << " (";
    if (!applied.empty())
        std::cout << "changes " << joined(applied) << (definitions.empty() ? "" : "; ");
    // A new database takes every definition: their number says enough.
    constexpr std::size_t kNamedDefinitions = 8;
    // A new database that takes 20 definitions prints "20 definitions"; an existing one that takes
    // 2 lists both names.
    if (definitions.size() > kNamedDefinitions)
        std::cout << definitions.size() << " definitions";
    else if (!definitions.empty())
        std::cout << "definitions " << joined(definitions);
    std::cout << ")\n";
    return true;
}

int init(PgConnection& maintenance, const PgParameters& superuser, const std::string& database,
         const QString& adminEmail, bool passwordFromStdin,
         const std::optional<std::string>& serverPassword) {
    checkEmail(adminEmail);
    const QString email = normalisedEmail(adminEmail);
    bool changed = false;
    // Checked before createDatabaseIfMissing, so the message and `changed` report only a database
    // this run created.
    const bool existed =
        maintenance.exec("SELECT 1 FROM pg_database WHERE datname = $1", {database}).rows() > 0;
    createDatabaseIfMissing(maintenance, database);
    if (!existed) {
        std::cout << "database " << database << " created\n";
        changed = true;
    }
    auto project = PgConnection::connect(withPgParameter(superuser, "dbname", database));
    // migrate comes first in the expression so it always runs; with `changed ||` first, a newly
    // created database would skip its schema.
    changed = migrate(*project, database) || changed;

    // Super administrators come oldest first; the second column is "t" when that account's
    // email_key equals the given address in lower case.
    auto supers = project->exec(
        "SELECT email, email_key = lower($1) FROM public.app_users WHERE kind = 'super' AND deleted_at IS "
        "NULL "
        "ORDER BY created_at",
        {email.toStdString()});
    if (supers.rows() > 0) {
        const std::string existing(supers.text(0, 0));
        // A different super administrator stops init with status 1, though the database and schema
        // may already have been made above, and before any server password is set.
        if (supers.text(0, 1) != "t")
            return serverFail("the super administrator of " + database + " is " + existing +
                              " already; nothing changed");
        std::cout << "super administrator " << existing << " exists already\n";
    } else {
        // The password is asked for only when no super administrator exists, so a second run never
        // prompts.
        auto password = readPassword(QStringLiteral("Password for %1: ").arg(email), passwordFromStdin);
        if (!password)
            return serverFail("no password was given");
        checkPasswordStrength(*password);
        // His role is named at random by the database; his password reaches it only as a SCRAM verifier
        // (a verifier does not depend on the role's name), which his first sign-in through the network's
        // server replaces with the server's hash.
        auto made = project->exec("SELECT public.create_super_account($1, NULL, $2)",
                                  {email.toStdString(), project->scramVerifier(password->toStdString(), "")});
        std::cout << "super administrator " << email.toStdString() << " created (" << made.text(0, 0)
                  << ")\n";
        changed = true;
    }
    // The server role's password is set whenever one was given, even when everything else was in
    // place.
    if (serverPassword) {
        openServerLogin(*project, database, *serverPassword);
        changed = true;
    }
    if (!changed)
        std::cout << "nothing changed: " << database << " was set up already\n";
    return 0;
}

// An account found by coachAccount: its uid, its stored email and its gym, the account's
// tenant_id.
struct StaffAccount {
    std::string uid;
    std::string email;
    std::string gym;
};

// The coach account of `email` that is not deleted; throws when there is none.
StaffAccount coachAccount(PgConnection& project, const QString& email) {
    // The lookup goes through email_key with lower(); coalesce turns a missing tenant into the
    // empty string, which the check below refuses.
    auto found = project.exec(
        "SELECT uid, email, coalesce(tenant_id, ''), kind FROM public.app_users "
        "WHERE email_key = lower($1) AND deleted_at IS NULL",
        {normalisedEmail(email).toStdString()});
    if (found.rows() == 0)
        throw BackendError("not-found", "there is no account " + email.toStdString());
    if (found.text(0, 3) != "coach" || found.text(0, 2).empty())
        throw BackendError("failed-precondition", email.toStdString() + " is not a gym's coach");
    return {std::string(found.text(0, 0)), std::string(found.text(0, 1)), std::string(found.text(0, 2))};
}

// The text at `key` of the document at `path`, empty when there is none.
std::string storedText(PgConnection& project, const std::string& path, const std::string& key) {
    // Only a string value counts: a number, a null or a missing key gives the empty string.
    auto found = project.exec(
        "SELECT data ->> $2 FROM public.docs WHERE path = $1 AND jsonb_typeof(data -> $2) "
        "= 'string'",
        {path, key});
    return found.rows() > 0 ? std::string(found.text(0, 0)) : std::string();
}

// Makes `coachEmail`, a coach of a gym, also the player of `trainerEmail`, a coach of the same gym: his
// `players` document, addressed by the operator, which his account reads as his own. His name and phone come
// from his staff record; his trainer fills in the rest from his player form.
int addPlayer(PgConnection& project, const QString& coachEmail, const QString& trainerEmail) {
    const StaffAccount coach = coachAccount(project, coachEmail);
    const StaffAccount trainer = coachAccount(project, trainerEmail);
    // The gym check comes first: the same address given twice passes it and is refused by the uid
    // check.
    if (trainer.gym != coach.gym)
        return serverFail(trainer.email + " is not a coach of " + coach.email + "'s gym " + coach.gym);
    if (trainer.uid == coach.uid)
        return serverFail("a coach does not train himself: name another coach of his gym with --coach");

    // Players documents of the coach's gym whose email matches his, ignoring case and surrounding
    // spaces, oldest first; the second column says whether staff_player_documents lists that path.
    auto existing = project.exec(
        "SELECT d.path, EXISTS (SELECT 1 FROM public.staff_player_documents s WHERE s.path = d.path) "
        "FROM public.docs d WHERE d.parent = 'players' AND lower(btrim(d.f_email)) = lower($1) "
        "AND d.f_tenant_id = $2 ORDER BY d.create_time, d.path",
        {coach.email, coach.gym});
    for (int row = 0; row < existing.rows(); ++row) {
        // A listed document already makes him a player, so a second run ends with status 0 and
        // writes nothing.
        if (existing.text(row, 1) == "t") {
            std::cout << coach.email << " is a player already (" << existing.text(row, 0)
                      << "); nothing changed\n";
            return 0;
        }
    }
    // Otherwise the oldest unlisted document is named and nothing is written.
    if (existing.rows() > 0)
        return serverFail(std::string(existing.text(0, 0)) + " carries " + coach.email +
                          " but neither the gym's owner nor the administrator addressed it: its coach or the "
                          "administrator removes it first");

    // Id128 gives 32 hex digits with no braces or hyphens; the first 20 of them make the
    // document's id.
    const std::string id = QUuid::createUuid().toString(QUuid::Id128).left(20).toStdString();
    const std::string path = "players/" + id;
    std::string name = storedText(project, "users/" + coach.uid, "name");
    // With no name stored in his users document, his email stands in.
    if (name.empty())
        name = coach.email;
    // The fields his trainer fills in later start empty or at zero; "profileUrl" holds a null
    // value.
    EncodableMap player{
        {EncodableValue("name"), EncodableValue(name)},
        {EncodableValue("email"), EncodableValue(coach.email)},
        {EncodableValue("phone"), EncodableValue(storedText(project, "users/" + coach.uid, "phone"))},
        {EncodableValue("age"), EncodableValue(std::int64_t{0})},
        {EncodableValue("weight"), EncodableValue(0.0)},
        {EncodableValue("height"), EncodableValue(0.0)},
        {EncodableValue("goal"), EncodableValue(std::string())},
        {EncodableValue("notes"), EncodableValue(std::string())},
        {EncodableValue("profileUrl"), EncodableValue()},
        {EncodableValue("progressImages"), EncodableValue(EncodableList{})},
        {EncodableValue("coachId"), EncodableValue(trainer.uid)},
        {EncodableValue("tenantId"), EncodableValue(coach.gym)},
        {EncodableValue("joinedAt"),
         EncodableValue(QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString())},
        {EncodableValue("isActive"), EncodableValue(true)},
    };
    // commitOnce runs inside an explicit transaction, which is rolled back when it reports an
    // error and committed only on success.
    project.exec("BEGIN");
    auto written = PgDocuments(project).commitOnce({Write::set(path, std::move(player))}, std::string());
    if (!written) {
        project.exec("ROLLBACK");
        return serverFail(written.error().code + ": " + written.error().message);
    }
    project.exec("COMMIT");
    std::cout << coach.email << " is now a player of " << trainer.email << " (" << path << ")\n";
    return 0;
}

}  // namespace

int serverCommand(const QStringList& arguments, bool passwordFromStdin,
                  const std::optional<platform::InstallationSettings>& settings) {
    // value(0) gives an empty string when there are no arguments, which then falls through to
    // usage.
    const QString command = arguments.value(0);
    const bool initialising = command == QStringLiteral("init");
    const bool addingPlayer = command == QStringLiteral("add-player");
    if (!initialising && !addingPlayer && command != QStringLiteral("migrate"))
        return serverUsage();
    QStringList known = {QStringLiteral("--superuser"), QStringLiteral("--database")};
    // add-player takes no --server-password-file: it never touches the server's role.
    if (!addingPlayer)
        known << QStringLiteral("--server-password-file");
    if (initialising)
        known << QStringLiteral("--admin-email");
    if (addingPlayer)
        known << QStringLiteral("--email") << QStringLiteral("--coach");
    const auto given = options(arguments.mid(1), known);
    if (!given || !given->contains(QStringLiteral("--superuser")) ||
        (initialising && !given->contains(QStringLiteral("--admin-email"))) ||
        (addingPlayer &&
         (!given->contains(QStringLiteral("--email")) || !given->contains(QStringLiteral("--coach")))))
        return serverUsage();

    const bool named = given->contains(QStringLiteral("--database"));
    // The settings are needed only when --database is absent.
    if (!named && !settings)
        return serverFail("the installation's settings cannot be read: name the database with --database");
    QString database =
        named ? given->at(QStringLiteral("--database")) : settings->value(QStringLiteral("backend.database"));
    // An empty setting falls back to kDefaultServerDatabase.
    if (database.isEmpty())
        database = QLatin1String(kDefaultServerDatabase);
    const std::string name = database.toStdString();
    try {
        checkDatabaseName(name);
        PgParameters superuser = parsePgConninfo(given->at(QStringLiteral("--superuser")).toStdString());
        bool namesDatabase = false;
        for (const auto& [key, value] : superuser)
            namesDatabase = namesDatabase || key == "dbname";
        // Without a dbname the superuser connects to "postgres", so the project database can be
        // checked or created from outside it.
        if (!namesDatabase)
            superuser = withPgParameter(superuser, "dbname", "postgres");
        std::optional<std::string> serverPassword;
        if (given->contains(QStringLiteral("--server-password-file"))) {
            // The password is read before any connection, so an unreadable file fails before
            // anything changes.
            serverPassword = serverPasswordFrom(given->at(QStringLiteral("--server-password-file")));
            if (!serverPassword)
                return serverFail("no password for the server's role could be read from " +
                                  given->at(QStringLiteral("--server-password-file")).toStdString());
        }
        if (initialising) {
            auto maintenance = PgConnection::connect(superuser);
            return init(*maintenance, superuser, name, given->at(QStringLiteral("--admin-email")),
                        passwordFromStdin, serverPassword);
        }
        auto maintenance = PgConnection::connect(superuser);
        if (maintenance->exec("SELECT 1 FROM pg_database WHERE datname = $1", {name}).rows() == 0)
            return serverFail("there is no database " + name +
                              " on this server: run korvane-cloud server init first");
        // The maintenance connection is closed before the project connection opens, so at most one
        // is held from here on.
        maintenance.reset();
        auto project = PgConnection::connect(withPgParameter(superuser, "dbname", name));
        if (addingPlayer) {
            // add-player refuses an older schema instead of migrating it.
            if (schemaVersion(*project) < newestSchemaVersion())
                return serverFail("the schema of " + name +
                                  " is older than this program: run korvane-cloud "
                                  "server migrate first");
            return addPlayer(*project, given->at(QStringLiteral("--email")),
                             given->at(QStringLiteral("--coach")));
        }
        // Whether or not migrate changed anything, the exit status is 0.
        migrate(*project, name);
        if (serverPassword)
            openServerLogin(*project, name, *serverPassword);
        return 0;
    } catch (const BackendError& error) {
        return serverFail(error.code() + ": " + error.message());
    }
}
