#include "platform/plugins/platform_folders/platform_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace platform::plugins {

namespace {

struct Overrides {
    QString documents;
    QString appData;
    QString temporary;
};

Overrides& overrides() {
    static Overrides paths;
    return paths;
}

// The absolute, cleaned path, once the folder exists; empty when it cannot be made.
QString existingFolder(const QString& path) {
    if (path.isEmpty())
        return QString();
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    return QDir().mkpath(absolute) ? absolute : QString();
}

QString orSystem(const QString& override, const QString& system) {
    return existingFolder(override.isEmpty() ? system : override);
}

// The system's temporary folder is shared with every user and program, so the program keeps its temporary
// files in a folder of its own inside it: made once per run under a name nobody can guess in advance,
// readable by its owner only, and removed with what it holds when the program ends.
QString privateTemporaryFolder() {
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/torvel-XXXXXX"));
    return folder.isValid() ? QDir::cleanPath(folder.path()) : QString();
}

}  // namespace

QString PlatformFolders::documentsFolder() {
    QString system = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (system.isEmpty())
        system = QDir::homePath() + QStringLiteral("/Documents");
    return orSystem(overrides().documents, system);
}

QString PlatformFolders::appDataFolder() {
    return orSystem(
        overrides().appData,
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Torvel"));
}

QString PlatformFolders::temporaryFolder() {
    if (!overrides().temporary.isEmpty())
        return existingFolder(overrides().temporary);
    return privateTemporaryFolder();
}

void PlatformFolders::setDocumentsFolder(const QString& path) {
    overrides().documents = path;
}

void PlatformFolders::setAppDataFolder(const QString& path) {
    overrides().appData = path;
}

void PlatformFolders::setTemporaryFolder(const QString& path) {
    overrides().temporary = path;
}

void PlatformFolders::reset() {
    overrides() = Overrides{};
}

}  // namespace platform::plugins
