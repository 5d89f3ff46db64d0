/*
 * Checks InstallationSettings, which merges a defaults JSON file and a user JSON file and reads
 * values by dotted keys. The user file overrides the defaults key by key, with nested objects
 * merged. A missing user file leaves the defaults, and a user file that is not a JSON object makes
 * load fail with an error naming that file. The API key value is masked for display while other
 * values show in full. save writes a file only its owner can read or write, and a failed save
 * leaves the earlier file whole.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/settings/installation_settings.h"
#include "tests/support/file_size_limit.h"

using platform::InstallationSettings;

namespace {

class SettingsTest : public ::testing::Test {
  protected:
    // Returns the full path of the written file inside the fixture's temporary folder.
    QString write(const QString& name, const QByteArray& content) {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    }
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(SettingsTest, UserFileOverridesDefaultsKeyByKey) {
    QString defaults =
        write("defaults.json", R"({"cloud": {"projectId": "p", "appId": "a"}, "supportPhone": "1"})");
    QString user = write("settings.json", R"({"cloud": {"projectId": "mine"}})");
    QString error;
    auto settings = InstallationSettings::load(defaults, user, &error);
    ASSERT_TRUE(settings) << error.toStdString();
    // Dotted keys walk into nested objects; cloud.appId survives from the defaults even though the
    // user file also has a cloud object.
    EXPECT_EQ(settings->value("cloud.projectId"), "mine");
    EXPECT_EQ(settings->value("cloud.appId"), "a") << "nested objects merge, they are not replaced";
    EXPECT_EQ(settings->value("supportPhone"), "1");
    // An unknown key answers an empty string rather than failing.
    EXPECT_EQ(settings->value("not.there"), "");
}

TEST_F(SettingsTest, MissingUserFileMeansDefaults) {
    QString defaults = write("defaults.json", R"({"superAdminEmail": "admin@example.com"})");
    // A null error pointer is accepted, and an absent user file is not an error.
    auto settings = InstallationSettings::load(defaults, m_dir.filePath("absent.json"), nullptr);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->value("superAdminEmail"), "admin@example.com");
}

struct BrokenCase {
    const char* name;
    QByteArray content;
};

class BrokenSettings : public SettingsTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSettings, AreReportedNeverReplacedByDefaults) {
    QString user = write("settings.json", GetParam().content);
    QString error;
    // The defaults path is empty, so the failure can only come from the user file, and the error
    // must name it.
    EXPECT_FALSE(InstallationSettings::load(QString(), user, &error));
    EXPECT_TRUE(error.contains("settings.json")) << error.toStdString();
}

// Invalid JSON, an array at the top and an empty file all count as broken; none of them falls back
// to defaults.
INSTANTIATE_TEST_SUITE_P(Files, BrokenSettings,
                         ::testing::Values(BrokenCase{"NotJson", "{cloud:"}, BrokenCase{"Array", "[1, 2]"},
                                           BrokenCase{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, SecretsAreMaskedForDisplay) {
    // Empty paths for both files give an empty settings object that is still usable.
    InstallationSettings settings = *InstallationSettings::load(QString(), QString(), nullptr);
    settings.setValue("cloud.apiKey", "AIzaSecretValue1234");
    settings.setValue("cloud.projectId", "torvel-gyms");
    // The masked form keeps only the last four characters, shown after four dots.
    EXPECT_EQ(settings.masked("cloud.apiKey"), "••••1234");
    EXPECT_FALSE(settings.masked("cloud.apiKey").contains("Secret"));
    EXPECT_EQ(settings.masked("cloud.projectId"), "torvel-gyms");
}

TEST_F(SettingsTest, SavedFileIsReadableByItsOwnerOnlyAndReadsBack) {
    InstallationSettings settings = *InstallationSettings::load(QString(), QString(), nullptr);
    settings.setValue("messaging.credentialPath", "/etc/torvel/key.json");
    // The config folders under this path do not exist yet, so save must create them.
    QString path = m_dir.filePath("config/Torvel/settings.json");
    QString error;
    ASSERT_TRUE(settings.save(path, &error)) << error.toStdString();
    EXPECT_EQ(QFile::permissions(path) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // Reading the saved file back as the user file returns the value unchanged.
    EXPECT_EQ(InstallationSettings::load(QString(), path, nullptr)->value("messaging.credentialPath"),
              "/etc/torvel/key.json");
}

TEST_F(SettingsTest, SaveThatCannotBeWrittenKeepsTheEarlierFile) {
    InstallationSettings settings = *InstallationSettings::load(QString(), QString(), nullptr);
    settings.setValue("superAdminEmail", "admin@example.com");
    const QString path = m_dir.filePath("config/Torvel/settings.json");
    ASSERT_TRUE(settings.save(path, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    settings.setValue("cloud.projectId", "torvel-gyms");
    QString error;
    {
        // While fullDisk is alive the save cannot complete. Its scope ends at the closing brace,
        // so the checks below can read the file normally.
        torvel::testing::FileSizeLimit fullDisk(16);
        EXPECT_FALSE(settings.save(path, &error));
    }
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old content is intact, and no partial file is left beside it, hidden ones included.
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(QDir(m_dir.filePath("config/Torvel")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"settings.json"});
}
