/*
 * Checks the folder lookups of PlatformFolders for three kinds (documents, app data, temporary).
 * An override set through a setter is answered in cleaned form and exists as a folder afterwards.
 * Clearing it or calling reset() brings back the system location. Without an override, the
 * temporary kind is a private folder made inside the system temporary folder. FolderCase bundles a
 * getter, a setter and an expected-location function per kind, so the parameterised suites run the
 * same steps on each. The Folders fixture points HOME and the XDG variables at a temporary folder
 * before each test, then restores them and calls reset() after it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <functional>

#include "platform/plugins/platform_folders/platform_folders.h"

using platform::plugins::PlatformFolders;

namespace {

// One folder kind as test data: name labels the generated test, get and set wrap the static
// accessor pair, and system computes the expected folder when there is no override. system is null
// for the temporary kind, so only a suite that never calls it may take that case.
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
        // Records whether each variable existed, and its value, before overwriting it, so TearDown
        // can unset the ones that were absent instead of leaving them set to empty.
        for (const char* name : kHomeVariables)
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        // These must be set before any lookup, because QStandardPaths derives the documents and
        // generic data locations from the home and XDG variables.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
    }
    void TearDown() override {
        // Overrides are dropped first so the next test starts from the system folders; the
        // environment is restored after.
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
    // A fresh home per test; it is removed with everything under it when the fixture is destroyed.
    QTemporaryDir m_home;
    QList<Saved> m_saved;
};

TEST_P(Folders, AnOverrideIsAnsweredAndMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path keeps a '..' step on purpose: the answer must be the cleaned form, here <dir>/a/c.
    // That folder does not exist beforehand, so the isDir check shows that setting or getting the
    // override created it.
    const QString wanted = dir.filePath(QStringLiteral("a/b/../c"));
    GetParam().set(wanted);
    const QString answered = GetParam().get();
    EXPECT_EQ(answered, QDir::cleanPath(wanted));
    EXPECT_TRUE(QFileInfo(answered).isDir());
}

// The folders the system names; the temporary one is the program's own (below).
class SystemFolders : public Folders {};

TEST_P(SystemFolders, WithoutOverrideTheSystemFolderIsAnswered) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The override is set and then cleared with an empty string, to show an empty value removes an
    // earlier override rather than being ignored.
    GetParam().set(dir.path());
    GetParam().set(QString());
    // The expectation is cleaned the same way as the answer, and must not be empty, so it cannot
    // match an unset folder by accident.
    const QString system = QDir::cleanPath(GetParam().system());
    ASSERT_FALSE(system.isEmpty());
    EXPECT_EQ(GetParam().get(), system);
    // The system folder is created on demand too; it lies under the fixture's home, so no real
    // user folder is touched.
    EXPECT_TRUE(QFileInfo(system).isDir());
}

TEST_P(SystemFolders, ResetDropsEveryOverride) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    GetParam().set(dir.path());
    // A single reset() with no empty set before it must be enough to bring back the system answer.
    PlatformFolders::reset();
    EXPECT_EQ(GetParam().get(), QDir::cleanPath(GetParam().system()));
}

const FolderCase kDocuments{
    "documents", &PlatformFolders::documentsFolder, &PlatformFolders::setDocumentsFolder,
    [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }};
// The app data folder is expected as a fixed subfolder of the generic data location, not the
// location itself.
const FolderCase kAppData{"appData", &PlatformFolders::appDataFolder, &PlatformFolders::setAppDataFolder, [] {
                              return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                     QStringLiteral("/Torvel");
                          }};
// The temporary kind has no system function because its default is a private folder checked by the
// plain test below, so it joins only the Folders suite.
const FolderCase kTemporary{"temporary", &PlatformFolders::temporaryFolder,
                            &PlatformFolders::setTemporaryFolder, nullptr};

// The name lambda makes each case's name the test suffix, for example
// Kinds/Folders.AnOverrideIsAnsweredAndMade/documents.
INSTANTIATE_TEST_SUITE_P(Kinds, Folders, ::testing::Values(kDocuments, kAppData, kTemporary),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Kinds, SystemFolders, ::testing::Values(kDocuments, kAppData),
                         [](const auto& info) { return std::string(info.param.name); });

// Everyone may write into the system's temporary folder: the program's temporary files go into a folder
// of its own inside it, which only its owner can open, the same one for the whole run.
TEST(TemporaryFolder, IsPrivateToTheProgramAndKeptForTheRun) {
    // Reset first, since another test in the same binary may have left an override in place.
    PlatformFolders::reset();
    const QString folder = PlatformFolders::temporaryFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    // The folder must not be the system temporary folder itself but a direct child of it.
    // Canonical paths are compared because QDir::tempPath() may run through a symbolic link.
    EXPECT_NE(info.canonicalFilePath(), QFileInfo(QDir::tempPath()).canonicalFilePath());
    EXPECT_EQ(QFileInfo(info.absolutePath()).canonicalFilePath(),
              QFileInfo(QDir::tempPath()).canonicalFilePath());
    // Every group and other permission bit must be clear, so only the owner can list it, enter it
    // or create files in it.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(info.ownerId(), ::getuid());
    // A second call gives the same path, so the folder is made once per run and not once per call.
    EXPECT_EQ(PlatformFolders::temporaryFolder(), folder);

    // An override answers instead, and the private folder comes back once it is dropped.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    PlatformFolders::setTemporaryFolder(other.path());
    EXPECT_EQ(PlatformFolders::temporaryFolder(), QDir::cleanPath(other.path()));
    PlatformFolders::reset();
    // After reset the same private folder comes back, not a newly made one.
    EXPECT_EQ(PlatformFolders::temporaryFolder(), folder);
}

}  // namespace
