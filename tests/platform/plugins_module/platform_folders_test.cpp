#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>

#include "platform/plugins/platform_folders/platform_folders.h"

using platform::plugins::PlatformFolders;

namespace {

struct FolderCase {
    const char* name;
    std::function<QString()> get;
    std::function<void(const QString&)> set;
    std::function<QString()> system;
};

// Runs with a home folder of its own, so the system folders it makes are never the user's.
class Folders : public ::testing::TestWithParam<FolderCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        for (const char* name : kHomeVariables)
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
    }
    void TearDown() override {
        PlatformFolders::reset();
        for (const auto& saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

    static constexpr const char* kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    struct Saved {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    QTemporaryDir m_home;
    QList<Saved> m_saved;
};

TEST_P(Folders, AnOverrideIsAnsweredAndMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wanted = dir.filePath(QStringLiteral("a/b/../c"));
    GetParam().set(wanted);
    const QString answered = GetParam().get();
    EXPECT_EQ(answered, QDir::cleanPath(wanted));
    EXPECT_TRUE(QFileInfo(answered).isDir());
}

TEST_P(Folders, WithoutOverrideTheSystemFolderIsAnswered) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    GetParam().set(dir.path());
    GetParam().set(QString());
    const QString system = QDir::cleanPath(GetParam().system());
    ASSERT_FALSE(system.isEmpty());
    EXPECT_EQ(GetParam().get(), system);
    EXPECT_TRUE(QFileInfo(system).isDir());
}

TEST_P(Folders, ResetDropsEveryOverride) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    GetParam().set(dir.path());
    PlatformFolders::reset();
    EXPECT_EQ(GetParam().get(), QDir::cleanPath(GetParam().system()));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Folders,
    ::testing::Values(
        FolderCase{"documents", &PlatformFolders::documentsFolder, &PlatformFolders::setDocumentsFolder,
                   [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }},
        FolderCase{"appData", &PlatformFolders::appDataFolder, &PlatformFolders::setAppDataFolder,
                   [] {
                       return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                              QStringLiteral("/Torvel");
                   }},
        FolderCase{"temporary", &PlatformFolders::temporaryFolder, &PlatformFolders::setTemporaryFolder,
                   [] { return QDir::tempPath(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
