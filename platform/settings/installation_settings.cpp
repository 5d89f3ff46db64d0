/*
 * Keeps the settings as one JSON object, built by merging the user's file over the defaults file
 * key by key and into nested objects. Dotted keys are split into paths: lookup walks them for
 * reading, and withValue rebuilds them for writing. Loading fails with an error text for an
 * existing file that cannot be opened or is not a JSON object, while a missing file or an empty
 * path counts as an empty object. Saving writes the whole object atomically with owner-only
 * permissions.
 */
#include "platform/settings/installation_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include "platform/io/atomic_file.h"

namespace platform {

namespace {

const char* kFolderName = "Torvel";

// Walks one path segment at a time; a segment that meets a non-object gives an undefined value,
// which value() turns into an empty text. For example "cloud.projectId" over {"cloud": "x"} stops
// at "x" and answers empty.
QJsonValue lookup(const QJsonObject& root, const QStringList& path) {
    QJsonValue current = root;
    for (const QString& part : path) {
        if (!current.isObject())
            return {};
        current = current.toObject().value(part);
    }
    return current;
}

// Recurses on the path's tail, rebuilding each level. A missing or non-object level becomes a
// fresh object, so setting "a.b" when "a" holds a text drops that text. The path is never empty,
// because QString::split always returns at least one part.
QJsonObject withValue(QJsonObject root, const QStringList& path, const QString& value) {
    if (path.size() == 1) {
        root.insert(path.first(), value);
        return root;
    }
    QJsonObject child = root.value(path.first()).toObject();
    root.insert(path.first(), withValue(child, path.mid(1), value));
    return root;
}

// Later objects win key by key; nested objects merge.
QJsonObject merged(QJsonObject base, const QJsonObject& over) {
    for (auto it = over.begin(); it != over.end(); ++it) {
        // When both sides are objects they merge recursively, so a user file naming only
        // cloud.projectId keeps the default cloud.apiKey; anything else, including an object over
        // a text, replaces the default.
        if (it->isObject() && base.value(it.key()).isObject()) {
            base.insert(it.key(), merged(base.value(it.key()).toObject(), it->toObject()));
        } else {
            base.insert(it.key(), *it);
        }
    }
    return base;
}

std::optional<QJsonObject> readObject(const QString& path, QString* error) {
    // A missing file is an empty object rather than an error, so an installation without defaults
    // or without a user file still loads.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QJsonObject();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the settings file %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error) {
            *error = QStringLiteral("the settings file %1 is not a JSON object (%2)")
                         .arg(path, parseError.errorString());
        }
        return std::nullopt;
    }
    return document.object();
}

}  // namespace

const QStringList& InstallationSettings::knownKeys() {
    static const QStringList keys = {
        QStringLiteral("cloud.apiKey"),
        QStringLiteral("cloud.appId"),
        QStringLiteral("cloud.messagingSenderId"),
        QStringLiteral("cloud.projectId"),
        QStringLiteral("cloud.authDomain"),
        QStringLiteral("cloud.storageBucket"),
        QStringLiteral("cloud.measurementId"),
        QStringLiteral("superAdminEmail"),
        QStringLiteral("webHost"),
        QStringLiteral("webAppBaseAddress"),
        QStringLiteral("notifications.toastActivatorGuid"),
        QStringLiteral("messaging.baseAddress"),
        QStringLiteral("messaging.projectId"),
        QStringLiteral("messaging.clickAction"),
        QStringLiteral("messaging.credentialPath"),
        QStringLiteral("chat.clickToChatAddress"),
        QStringLiteral("chat.scheme"),
        QStringLiteral("supportPhone"),
        QStringLiteral("backend.kind"),
        QStringLiteral("backend.dataFolder"),
        QStringLiteral("backend.host"),
        QStringLiteral("backend.port"),
        QStringLiteral("backend.database"),
        QStringLiteral("backend.sslMode"),
        QStringLiteral("backend.caFile"),
        QStringLiteral("storage.hostWord"),
    };
    return keys;
}

bool InstallationSettings::isSecret(const QString& key) {
    return key == QStringLiteral("cloud.apiKey") ||
           key.endsWith(QStringLiteral("password"), Qt::CaseInsensitive) ||
           key.endsWith(QStringLiteral("secret"), Qt::CaseInsensitive) ||
           key.endsWith(QStringLiteral("token"), Qt::CaseInsensitive);
}

QString InstallationSettings::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QLatin1String(kFolderName) + QStringLiteral("/settings.json");
}

QString InstallationSettings::dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           QLatin1String(kFolderName);
}

std::optional<InstallationSettings> InstallationSettings::load(const QString& defaultsPath,
                                                               const QString& userPath, QString* error) {
    // Defaults are read first; the first file that fails stops the load, and its error is the one
    // reported.
    auto defaults = readObject(defaultsPath, error);
    if (!defaults)
        return std::nullopt;
    auto user = readObject(userPath, error);
    if (!user)
        return std::nullopt;
    InstallationSettings settings;
    settings.m_values = merged(*defaults, *user);
    return settings;
}

QString InstallationSettings::value(const QString& key) const {
    QJsonValue found = lookup(m_values, key.split(QLatin1Char('.')));
    // Numbers print in the 'g' form with up to 17 significant digits, so a port of 5432 reads
    // "5432" and not "5432.0". Booleans read "true" or "false". Objects, arrays and undefined
    // values read empty.
    if (found.isDouble())
        return QString::number(found.toDouble(), 'g', 17);
    if (found.isBool())
        return found.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return found.toString();
}

void InstallationSettings::setValue(const QString& key, const QString& value) {
    m_values = withValue(m_values, key.split(QLatin1Char('.')), value);
}

QString InstallationSettings::masked(const QString& key) const {
    QString text = value(key);
    if (!isSecret(key) || text.isEmpty())
        return text;
    // Texts longer than eight characters keep their last four behind the mask, while shorter ones
    // show the mask alone, so little of a short secret is revealed; a twelve-character key shows
    // only its last four.
    return QStringLiteral("••••") + (text.size() > 8 ? text.right(4) : QString());
}

bool InstallationSettings::save(const QString& userPath, QString* error) const {
    const QString folder = QFileInfo(userPath).absolutePath();
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // stops the save.
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    // Permission 0600 gives read and write to the owner only.
    return io::writeFileAtomically(userPath, QJsonDocument(m_values).toJson(QJsonDocument::Indented), 0600,
                                   error);
}

}  // namespace platform
