/*
 * Turns the installation's backend.* settings into libpq keyword/value parameters, checking each
 * one and filling in the port, database and TLS mode when they are not set.
 */
#include "platform/cloud/server/db/server_settings.h"

#include <QStringList>

#include "platform/cloud/server/db/schema_migrations.h"

namespace platform::cloud {

PgParameters serverParameters(const InstallationSettings& settings) {
    // Each setting is trimmed, so a value of only spaces counts as not set and takes the default.
    auto value = [&settings](const char* key) { return settings.value(QLatin1String(key)).trimmed(); };
    const QString host = value("backend.host");
    if (host.isEmpty())
        throw PgError("invalid-argument", "backend.host names no server");
    QString port = value("backend.port");
    if (port.isEmpty())
        port = QStringLiteral("5432");
    bool numeric = false;
    const int number = port.toInt(&numeric);
    // The port must be a whole number from 1 to 65535: "5432x" and "70000" are both refused, and
    // the text is passed on as given.
    if (!numeric || number < 1 || number > 65535)
        throw PgError("invalid-argument", "backend.port is not a port number: " + port.toStdString());
    QString database = value("backend.database");
    if (database.isEmpty())
        database = QLatin1String(kDefaultServerDatabase);
    // This is the same name check the schema uses for its role names, so a database the migrations
    // could not serve is refused here, before any connection.
    checkDatabaseName(database.toStdString());
    QString sslMode = value("backend.sslMode");
    if (sslMode.isEmpty())
        sslMode = QStringLiteral("verify-full");
    static const QStringList modes = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
    if (!modes.contains(sslMode))
        throw PgError("invalid-argument",
                      "backend.sslMode is none of libpq's modes: " + sslMode.toStdString());

    PgParameters parameters = {{"host", host.toStdString()},
                               {"port", port.toStdString()},
                               {"dbname", database.toStdString()},
                               {"sslmode", sslMode.toStdString()}};
    const QString caFile = value("backend.caFile");
    // sslrootcert is added only when backend.caFile is set; otherwise libpq keeps its own default.
    if (!caFile.isEmpty())
        parameters.emplace_back("sslrootcert", caFile.toStdString());
    return parameters;
}

}  // namespace platform::cloud
