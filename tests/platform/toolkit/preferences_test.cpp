/*
 * Tests the Preferences store in a temporary folder. Most cases write through one instance and
 * read back through a new instance on the same folder, so a passing check shows the value reached
 * the file and not only memory. Each test gets its own QTemporaryDir, so tests never see each
 * other's files. The cases cover each value type, reads of the wrong type, removal, a damaged
 * file, a folder that cannot be created, a write that cannot complete, and the shared instance.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/plugins/preferences/preferences.h"
#include "tests/support/file_size_limit.h"

namespace {

using platform::plugins::Preferences;

class PreferencesTest : public ::testing::Test {
  protected:
    QTemporaryDir m_dir;
    // The Torvel subfolder does not exist when a test starts, so the store's first write has to
    // create it; the blocker case checks what happens when it cannot.
    QString folder() const { return m_dir.filePath(QStringLiteral("Torvel")); }
};

TEST_F(PreferencesTest, EveryTypeSurvivesAReloadFromDisk) {
    {
        Preferences preferences(folder());
        EXPECT_TRUE(preferences.setString("locale", QStringLiteral("ar")));
        // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold exactly, so it
        // reads back equal only if integers never pass through a double on the way to the file and
        // back.
        EXPECT_TRUE(preferences.setInt("cached_count", 9007199254740993LL));
        EXPECT_TRUE(preferences.setBool("seen_intro", true));
        EXPECT_TRUE(preferences.setDouble("weight", 72.5));
        // The Arabic letter checks that non-ASCII text survives the file's encoding inside a list.
        EXPECT_TRUE(preferences.setStringList("drafts", {QStringLiteral("أ"), QStringLiteral("b")}));
    }
    Preferences reread(folder());
    EXPECT_EQ(reread.getString("locale"), QStringLiteral("ar"));
    EXPECT_EQ(reread.getInt("cached_count"), 9007199254740993LL);
    EXPECT_EQ(reread.getBool("seen_intro"), true);
    EXPECT_EQ(reread.getDouble("weight"), 72.5);
    EXPECT_EQ(reread.getStringList("drafts"), QStringList({QStringLiteral("أ"), QStringLiteral("b")}));
    EXPECT_TRUE(reread.lastError().isEmpty());
}

TEST_F(PreferencesTest, IntegersAndDoublesStayApart) {
    Preferences preferences(folder());
    preferences.setDouble("whole", 2.0);
    preferences.setInt("count", 3);
    Preferences reread(folder());
    // 2.0 was stored as a double, so reading it as an integer must give nothing even though it is
    // whole; the other way round, the stored integer 3 may still be read as the double 3.0.
    EXPECT_FALSE(reread.getInt("whole").has_value());
    EXPECT_EQ(reread.getDouble("whole"), 2.0);
    EXPECT_EQ(reread.getDouble("count"), 3.0);
}

TEST_F(PreferencesTest, AValueOfAnotherTypeOrAMissingKeyReadsAsNothing) {
    Preferences preferences(folder());
    preferences.setString("locale", QStringLiteral("en"));
    EXPECT_FALSE(preferences.getInt("locale").has_value());
    EXPECT_FALSE(preferences.getBool("locale").has_value());
    EXPECT_FALSE(preferences.getStringList("locale").has_value());
    EXPECT_FALSE(preferences.getString("absent").has_value());
}

TEST_F(PreferencesTest, RemovalIsWrittenAtOnce) {
    Preferences preferences(folder());
    preferences.setString("cached_program_id", QStringLiteral("p1"));
    preferences.setString("locale", QStringLiteral("en"));
    EXPECT_TRUE(preferences.remove("cached_program_id"));
    Preferences reread(folder());
    EXPECT_FALSE(reread.contains("cached_program_id"));
    // keys() lists exactly the one remaining key, so removal deleted the entry rather than storing
    // an empty value in its place.
    EXPECT_EQ(reread.keys(), QStringList{QStringLiteral("locale")});
}

TEST_F(PreferencesTest, WritesLeaveOnlyTheFileBehind) {
    Preferences preferences(folder());
    for (int i = 0; i < 5; ++i) {
        preferences.setInt("n", i);
    }
    // After five writes only the settings file may remain in the folder; any temporary file a
    // write leaves behind would appear in this list.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files),
              QStringList{QString::fromLatin1(Preferences::kFileName)});
}

TEST_F(PreferencesTest, ADamagedFileIsReportedAndReplacedByTheNextWrite) {
    QDir().mkpath(folder());
    QFile damaged(QDir(folder()).filePath(Preferences::kFileName));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A JSON object cut off after its first key, so the file cannot be parsed.
    damaged.write("{\"locale\": ");
    damaged.close();

    Preferences preferences(folder());
    EXPECT_FALSE(preferences.lastError().isEmpty());
    // The unreadable content is dropped and reported through lastError, yet the store stays
    // writable, and the next write replaces the damaged file.
    EXPECT_TRUE(preferences.keys().isEmpty());
    EXPECT_TRUE(preferences.setString("locale", QStringLiteral("en")));
    EXPECT_EQ(Preferences(folder()).getString("locale"), QStringLiteral("en"));
}

TEST_F(PreferencesTest, AFolderThatCannotBeCreatedFailsTheWrite) {
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // blocker is a plain file, so a folder path beneath it can never be created.
    Preferences preferences(m_dir.filePath(QStringLiteral("blocker/Torvel")));
    EXPECT_FALSE(preferences.setString("locale", QStringLiteral("en")));
    EXPECT_FALSE(preferences.lastError().isEmpty());
    // The write failed on disk but the value is still held in memory.
    EXPECT_EQ(preferences.getString("locale"), QStringLiteral("en"));
}

TEST_F(PreferencesTest, AWriteThatCannotCompleteKeepsTheEarlierFile) {
    Preferences preferences(folder());
    ASSERT_TRUE(preferences.setString("locale", QStringLiteral("ar")));
    QFile file(preferences.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        // The guard is scoped, so whatever limit it sets is lifted before the checks below read
        // the file.
        torvel::testing::FileSizeLimit fullDisk(8);
        EXPECT_FALSE(preferences.setString("cached_program_id", QStringLiteral("program-1")));
    }
    EXPECT_TRUE(preferences.lastError().contains(preferences.filePath()))
        << preferences.lastError().toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Hidden files are listed too, so a temporary file left behind by the failed write would show
    // up here.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromLatin1(Preferences::kFileName)});
    EXPECT_EQ(Preferences(folder()).getString("locale"), QStringLiteral("ar"));
}

TEST_F(PreferencesTest, TheSharedStoreFollowsTheFolderItIsPointedAt) {
    // The shared instance is pointed at this test's folder before it is first used here, so its
    // write lands where a new Preferences on that folder reads.
    Preferences::setInstanceFolder(folder());
    Preferences::instance().setBool("flag", true);
    EXPECT_EQ(Preferences(folder()).getBool("flag"), true);
    EXPECT_EQ(Preferences::instance().filePath(), QDir(folder()).filePath(Preferences::kFileName));
}

}  // namespace
