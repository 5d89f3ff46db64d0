// The program's own uploads on a gym network's server, each by the person whose screen makes it and under
// the name the program gives it: the server stores each, and its download address reads it back.

#include <QImage>

#include "app/screens/coach/player_account.h"
#include "app/screens/coach/player_progress_screen.h"
#include "app/screens/training/exercise_rules.h"
#include "app/utils/stored_images.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/plugins/file_selector/readable_files.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/app_fixture.h"
#include "tests/support/gym_people.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/torvel_server_process.h"

namespace {

// The four accounts SetUp passes to makeGymPeople, all with kPassword, in the tenant "gymA"; the
// tests sign in only as the super and the coach.
const QString kSuper = QStringLiteral("super@torvel.test");
const QString kOwner = QStringLiteral("owner@torvel.test");
const QString kCoach = QStringLiteral("coach@torvel.test");
const QString kPlayer = QStringLiteral("player@torvel.test");

// Each test starts signed out, with the storage plugin registered and two documents already
// written: the coach's user record and the player "p1" assigned to him.
class ProgramUploadsTest : public AppFixture {
  protected:
    void configureSettings(platform::InstallationSettings& settings) override {
        m_server.configureDesktop(settings);
    }

    void SetUp() override {
        // The base SetUp runs first, and a fatal failure in it ends this SetUp before anything
        // touches the backend.
        AppFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_backend->isShared());
        m_plugins.push_back(
            std::make_unique<platform::plugins::CloudStoragePlugin>(&m_messenger->hostSide(), m_backend));
        // Storage must be initialized before any screen code or readBack asks for a reference.
        await(cloud::Storage::instance().initialize());
        const auto people =
            testsupport::makeGymPeople({kSuper, kPassword, QStringLiteral("gymA"), kOwner, kCoach, kPlayer});
        m_coachUid = people.coachUid;
        // The coach's record and his player, as the owner's and the coach's screens write them.
        await(cloud::Auth::instance().signIn(kSuper, kPassword));
        setDocument(
            "users/" + m_coachUid.toStdString(),
            {{"tenantId", "gymA"}, {"role", "coach"}, {"email", kCoach.toStdString()}, {"isActive", true}});
        // The super signs out before the coach signs in, so the player document is written under
        // the coach's own session; a fatal failure in that wait stops SetUp.
        ASSERT_NO_FATAL_FAILURE(signOutOnceSaved());
        await(cloud::Auth::instance().signIn(kCoach, kPassword));
        setDocument("players/p1", {{"tenantId", "gymA"},
                                   {"coachId", m_coachUid.toStdString()},
                                   {"name", "Sara"},
                                   {"email", kPlayer.toStdString()},
                                   {"isActive", true}});
        // Signing out here means every test chooses who makes its uploads.
        ASSERT_NO_FATAL_FAILURE(signOutOnceSaved());
    }

    // Writes a 40×30 PNG into m_dir under a name containing a space, registers it as the picked
    // file, and returns its path; every upload in the test reuses this one file.
    QString picture() {
        const QString file = m_dir.filePath(QStringLiteral("picked photo.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(file));
        // As the file picker hands it over.
        platform::plugins::ReadableFiles::recordPicked(file);
        return file;
    }

    // The stored file behind `address`, read through it: its path, or why it cannot be read.
    QString readBack(const QString& address) {
        try {
            const auto reference = await(cloud::Storage::instance().refFromUrl(address));
            // The data is fetched so that a reference with no stored bytes cannot pass as a stored
            // upload.
            if (await(reference.getData()).isEmpty())
                return QStringLiteral("empty");
            return reference.path();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    }

    // m_project is declared before m_server because m_server is built from it, and members are
    // initialized in declaration order.
    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server{m_project, kSuper.toStdString(), kPassword.toStdString()};
    QString m_coachUid;
};

TEST_F(ProgramUploadsTest, EachUploadIsStoredUnderItsWritersName) {
    const QString photo = picture();

    await(cloud::Auth::instance().signIn(kCoach, kPassword));
    // The photo is expected under "players_profiles/gymA_", so its path follows the tenant.
    const QString playerPhoto = await(torvel::coach::uploadPlayerPhoto(QStringLiteral("gymA"), photo));
    EXPECT_TRUE(readBack(playerPhoto).startsWith(QStringLiteral("players_profiles/gymA_")))
        << readBack(playerPhoto).toStdString();
    await(torvel::addProgressReport(QStringLiteral("p1"), photo, QStringLiteral("week one")));
    // The path is built from the coach's uid, the exercise name and the current time in
    // milliseconds. The PNG's bytes go up under the video content type, since only storing and
    // reading back are checked.
    const auto video = cloud::Storage::instance().ref(torvel::training::videoStoragePath(
        m_coachUid, QStringLiteral("Squat"), platform::toolkit::Clock::now().toMSecsSinceEpoch()));
    await(video.putFile(photo, QStringLiteral("video/mp4")));
    // The download address must resolve to exactly the path the file was put at.
    EXPECT_EQ(readBack(await(video.downloadUrl())), video.path());
    ASSERT_NO_FATAL_FAILURE(signOutOnceSaved());

    await(cloud::Auth::instance().signIn(kSuper, kPassword));
    const QString logo = await(torvel::uploadImage(QStringLiteral("gym_logos/"), photo));
    EXPECT_TRUE(readBack(logo).startsWith(QStringLiteral("gym_logos/"))) << readBack(logo).toStdString();
    const auto reports =
        await(cloud::Store::instance().collection("players").doc("p1").collection("progress_reports").get());
    // SetUp writes no reports, so the coach's single addProgressReport call must leave exactly
    // one.
    ASSERT_EQ(reports.documents.size(), 1u);
    const auto& imageUrl = reports.documents.front().get("imageUrl");
    ASSERT_TRUE(imageUrl.is<std::string>());
    EXPECT_TRUE(readBack(QString::fromStdString(imageUrl.as<std::string>()))
                    .startsWith(QStringLiteral("players_progress/p1_")));
}

}  // namespace
