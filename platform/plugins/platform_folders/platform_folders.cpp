#include "platform/plugins/platform_folders/platform_folders.h"

#include <QDir>
#include <QStandardPaths>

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
    return orSystem(overrides().temporary, QDir::tempPath());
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
