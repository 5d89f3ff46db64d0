// The printed program sheet: its branding, its title and the file it opens.

#include "app/screens/coach/player_profile_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>

#include "app/models/iso_date.h"
#include "app/screens/coach/coach_routes.h"
#include "app/screens/coach/current_course.h"
#include "app/screens/coach/player_deletion.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/coach/player_fixture.h"
#include "tests/app/screens/coach/player_test_data.h"

namespace {

using cloud::EncodableList;
using cloud::EncodableMap;
using cloud::EncodableValue;
using Documents = std::vector<std::pair<std::string, EncodableMap>>;
namespace coach = torvel::coach;
using namespace player_test_data;

// ---------------------------------------------------------------------------------------------------------
// The sheet's branding comes from the program, not from whoever prints.

TEST_F(CoachFixture, SheetBrandingComesFromTheProgramsCoachAndGym) {
    // Seeds a coach and a gym that the signed-in fixture coach does not own, so the expected
    // values can only appear if branding is read from the program's coachId and tenantId.
    setDocument("users/otherCoach", {{"name", "Laila"}, {"tenantId", "gymOther"}});
    setDocument("tenants/gymOther", {{"brandName", "Forge"}, {"logoUrl", "https://logo.example/forge.png"}});
    // Signed in as this coach, printing another gym's program (as the administrator does read-only).
    const auto branding =
        await(coach::fetchSheetBranding({{"coachId", "otherCoach"}, {"tenantId", "gymOther"}}));
    // The coach name comes from the users document, and the brand name and logo come from the
    // tenants document that the program names.
    EXPECT_EQ(branding.coachName, QStringLiteral("Laila"));
    EXPECT_EQ(branding.brandName, QStringLiteral("Forge"));
    EXPECT_EQ(branding.logoUrl, std::optional<QString>(QStringLiteral("https://logo.example/forge.png")));

    // A program whose coach has no document and which has no tenantId falls back to the brand "Gym
    // App", no logo, and the translated default coach name.
    const auto unknown = await(coach::fetchSheetBranding({{"coachId", "nobody"}}));
    EXPECT_EQ(unknown.brandName, QStringLiteral("Gym App"));
    EXPECT_FALSE(unknown.logoUrl);
    EXPECT_EQ(unknown.coachName, platform::toolkit::tr(QStringLiteral("coach_default_name")));
}

// Title order: a title that is a translation key is shown translated, programName is used when
// there is no title, and an empty program gets the translated fallback title.
TEST_F(CoachFixture, SheetTitleTranslatesTheDefaultTitleBeforeItNamesTheFile) {
    const QString translated = platform::toolkit::tr(QStringLiteral("default_program_title"));
    // Guards the test itself: if the translator returned the key unchanged, the next expectation
    // would pass even if no translation happened.
    ASSERT_NE(translated, QStringLiteral("default_program_title"));
    EXPECT_EQ(coach::sheetTitle({{"title", "default_program_title"}}), translated);
    EXPECT_EQ(coach::sheetTitle({{"programName", "Strength"}}), QStringLiteral("Strength"));
    EXPECT_EQ(coach::sheetTitle({}), platform::toolkit::tr(QStringLiteral("fallback_current_course")));
}

// Fixture for printing: it sends the documents folder to a temporary directory, records every URL
// the launcher is asked to open, and seeds the coach's gym with a real uploaded logo and program
// c1 with one daily workout.
class ProgramSheetPrintTest : public CoachFixture {
  protected:
    void SetUp() override {
        CoachFixture::SetUp();
        // The printed PDF is written here, so each test writes into its own folder, which is
        // removed together with m_documents.
        platform::plugins::PlatformFolders::setDocumentsFolder(m_documents.path());
        // Instead of opening anything, the opener records the URL and returns m_opens, which lets
        // a test make the opening fail.
        platform::plugins::UrlLauncher::setOpener([this](const QUrl& url) {
            m_opened << url;
            return m_opens;
        });
        // A 64 by 64 red image, saved as PNG into memory, puts a real PNG behind the gym's
        // logoUrl.
        QImage logo(64, 64, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        const auto reference = cloud::Storage::instance().ref(QStringLiteral("gym_logos/pulse.png"));
        const QString type = QStringLiteral("image/png");
        await(reference.putData(png, type));
        // The tenant document stores the storage's download URL as its logoUrl.
        const QString logoUrl = await(reference.downloadUrl());
        setDocument(std::string("tenants/") + kCoachGym,
                    {{"brandName", "Pulse"}, {"logoUrl", logoUrl.toStdString()}});
        // Gives program c1 one daily workout document, d1, for the sheet to print.
        setDocument("programs/c1/daily_workouts/d1", day(1, 2, 1));
    }

    // Clears the opener and restores the folders before the base fixture tears down, so later
    // tests neither write into the removed directory nor record into this fixture's list.
    void TearDown() override {
        platform::plugins::UrlLauncher::setOpener({});
        platform::plugins::PlatformFolders::reset();
        CoachFixture::TearDown();
    }

    // A 30-day program that starts now, uses the translation key as its title and belongs to the
    // signed-in coach and gym, so the sheet needs both the translated title and the uploaded logo.
    cloud::EncodableMap program() const {
        return {{"playerId", "p1"},
                {"startDate", iso(kNow)},
                {"duration", std::int64_t{30}},
                {"title", "default_program_title"},
                {"coachId", m_coachId.toStdString()},
                {"tenantId", kCoachGym}};
    }

    QTemporaryDir m_documents;
    QList<QUrl> m_opened;
    // Returned by the opener; false makes the print report a failed opening.
    bool m_opens = true;
};

TEST_F(ProgramSheetPrintTest, PrintsUnderTheTranslatedTitleAndReportsAFailedOpening) {
    seedPlayer("p1");
    const QString path =
        await(coach::printProgramSheet(QStringLiteral("c1"), program(), QStringLiteral("p1")));
    const QString title = platform::toolkit::tr(QStringLiteral("default_program_title"));
    // The file is named after the translated title followed by "_plan.pdf", never after the raw
    // key.
    EXPECT_EQ(QFileInfo(path).fileName(), title + QStringLiteral("_plan.pdf"));
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    // A successful print asks the launcher to open the file exactly once.
    ASSERT_EQ(m_opened.size(), 1);
    // Setting TORVEL_KEEP_SHEET to a path copies the printed PDF there, so it can be inspected
    // after the run.
    if (qEnvironmentVariableIsSet("TORVEL_KEEP_SHEET"))
        QFile::copy(path, qEnvironmentVariable("TORVEL_KEEP_SHEET"));

    // Once the opener reports failure, printing throws instead of returning a path.
    m_opens = false;
    EXPECT_THROW(await(coach::printProgramSheet(QStringLiteral("c1"), program(), QStringLiteral("p1"))),
                 std::exception);
}

}  // namespace
