// Deleting a player with everything that belongs to him, and the stored pictures that go with him.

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
// The file store's own addresses.

TEST_F(CoachFixture, FileStoreAddressesAreKnownByTheirExactHost) {
    // storeFile gives an address in the embedded file store, which must be recognised as the
    // store's own.
    const QString own = storeFile(QStringLiteral("players_progress/p_1.jpg"));
    EXPECT_TRUE(coach::isFileStoreAddress(own));
    // Each outside address holds the host word: in its path, in a subdomain, and in a query naming
    // the store's scheme. None of them must pass, since the host has to match exactly.
    const QString word = cloud::Storage::instance().hostWord();
    for (const QString& outside :
         {QStringLiteral("https://cdn.example.com/%1/pic.jpg").arg(word),
          QStringLiteral("https://%1.evil.example/pic.jpg").arg(word),
          QStringLiteral("https://evil.example/?u=torvel-files://%1/x").arg(word), QString()}) {
        EXPECT_FALSE(coach::isFileStoreAddress(outside)) << outside.toStdString();
    }
    // An outside address that names the host word is left alone, never an error.
    EXPECT_FALSE(await(coach::safeDeleteImage(QStringLiteral("https://cdn.example.com/%1/x.jpg").arg(word))));
}

// ---------------------------------------------------------------------------------------------------------
// Deleting a player with everything that belongs to him.

class PlayerDeletionTest : public CoachFixture {
  protected:
    // 1,022 counted deletions: two programs of 300 days, 80 diets, 40 supplement plans, 40 help requests,
    // then 260 progress reports, the first 80 of them with a stored photo (the second batch ends among
    // them). Beside them what must stay: another player's documents, an outside photo link.
    void seedCascade() {
        // The profile photo is a stored file too; with the 80 report photos it makes the 81 files
        // the full deletion removes.
        m_player = seedPlayer(
            "pX", {{"profileUrl", storeFile(QStringLiteral("players_profiles/pX.jpg")).toStdString()}});
        Documents documents;
        for (int p = 0; p < 2; ++p) {
            const std::string program = "programs/" + numbered("prog", p);
            documents.push_back({program, {{"playerId", "pX"}, {"startDate", iso(kNow)}}});
            // 300 days in each of the two programs: 600 of the 1,022 counted documents.
            for (int d = 0; d < 300; ++d)
                documents.push_back(
                    {program + "/daily_workouts/" + numbered("d", d), {{"dayIndex", std::int64_t{d}}}});
        }
        for (int i = 0; i < 80; ++i)
            documents.push_back({"diets/" + numbered("diet", i), {{"playerId", "pX"}}});
        for (int i = 0; i < 40; ++i) {
            documents.push_back({"supplements/" + numbered("sup", i), {{"playerId", "pX"}}});
            documents.push_back({"help_requests/" + numbered("help", i), {{"playerId", "pX"}}});
        }
        for (int i = 0; i < 260; ++i) {
            EncodableMap report{{"note", "n"}};
            // The first 80 reports get stored photos, whose addresses are kept for the checks
            // after deleting.
            if (i < 80) {
                const QString url = storeFile(QStringLiteral("players_progress/pX_%1.jpg").arg(i));
                report[EncodableValue("imageUrl")] = url.toStdString();
                m_reportFiles.push_back(url);
            } else if (i == 100) {
                report[EncodableValue("imageUrl")] = "https://cdn.example.com/torvelstorage/outside.jpg";
            }
            documents.push_back({"players/pX/progress_reports/" + numbered("r", i), report});
        }
        // Another player's stored photo, which must survive.
        m_otherFile = storeFile(QStringLiteral("players_progress/pY_1.jpg"));
        documents.push_back({"players/pY/progress_reports/r1", {{"imageUrl", m_otherFile.toStdString()}}});
        documents.push_back({"diets/otherDiet", {{"playerId", "pY"}}});
        documents.push_back({"help_requests/otherHelp", {{"playerId", "pY"}}});
        setDocuments(documents);
        seedPlayer("pY");
    }

    // Counts what is still left of pX: his programs, diets, supplements and help requests by
    // playerId, both programs' days by path, and his reports. His own record is not counted.
    // Seeded, that is 2 + 600 + 80 + 40 + 40 + 260 = 1,022.
    std::size_t left() {
        std::size_t count = 0;
        auto& store = cloud::Store::instance();
        for (const char* collection : {"programs", "diets", "supplements", "help_requests"})
            count +=
                query(store.collection(collection).where("playerId", cloud::Op::Equal, std::string("pX")))
                    .size();
        for (int p = 0; p < 2; ++p)
            count += query(store.doc("programs/" + numbered("prog", p)).collection("daily_workouts")).size();
        count += query(store.doc("players/pX").collection("progress_reports")).size();
        return count;
    }

    // Everything seeded for pY, his stored photo and the coach's gym must still be there after any
    // deletion of pX.
    void expectOthersKept() {
        EXPECT_TRUE(exists("players/pY"));
        EXPECT_TRUE(exists("players/pY/progress_reports/r1"));
        EXPECT_TRUE(exists("diets/otherDiet"));
        EXPECT_TRUE(exists("help_requests/otherHelp"));
        EXPECT_TRUE(fileExists(m_otherFile));
        EXPECT_TRUE(exists(std::string("tenants/") + kCoachGym));
    }

    torvel::models::PlayerModel m_player;
    std::vector<QString> m_reportFiles;
    QString m_otherFile;
};

TEST_F(PlayerDeletionTest, DeletesOverAThousandDocumentsInBatchesOf400ThenThePlayer) {
    seedCascade();
    ASSERT_EQ(left(), 1022u);
    const auto result = await(coach::deletePlayerFully(m_player.id, m_player.profileUrl));
    // 1,022 counted documents plus the player's own record make 1,023, cut into batches of at most
    // 400: 400, 400 and 223.
    EXPECT_EQ(result.batchSizes, (std::vector<std::size_t>{400, 400, 223}));
    EXPECT_EQ(left(), 0u);
    EXPECT_FALSE(exists("players/pX"));
    for (const QString& file : m_reportFiles)
        EXPECT_FALSE(fileExists(file));
    EXPECT_FALSE(fileExists(*m_player.profileUrl));
    // 81 = 80 report photos + the profile photo; the outside link at report 100 is not among them.
    EXPECT_EQ(result.totals.deletedFiles, 81);
    expectOthersKept();
    // The sign-in account is never touched: the coach's own account still signs in.
    EXPECT_TRUE(signedIn());
}

TEST_F(PlayerDeletionTest, ACutConnectionAfterTheFirstBatchKeepsThePlayerAndEveryPhotoOfAKeptReport) {
    seedCascade();
    const std::string storeChannel = platform::plugins::kCloudStoreChannel;
    EXPECT_THROW(await(coach::deletePlayerFully(m_player.id, m_player.profileUrl,
                                                [&](const coach::PlayerDeletionProgress& progress) {
                                                    // Once the first batch has committed, the store
                                                    // channel loses its handler, so the next batch's
                                                    // call fails and deletePlayerFully throws.
                                                    if (progress.committedBatches == 1)
                                                        m_messenger->hostSide().setMessageHandler(
                                                            storeChannel, nullptr);
                                                })),
                 cloud::CloudError);
    // The cut channel is restored by replacing the store plugin, so the checks below can read the
    // store again.
    std::erase_if(m_plugins, [](const auto& plugin) {
        return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
    });
    m_plugins.push_back(
        std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));

    // Only the first batch of 400 went, so 622 counted documents remain and the player's record is
    // still there.
    EXPECT_EQ(left(), 1022u - 400u);
    EXPECT_TRUE(exists("players/pX"));
    // The second batch held the first reports; it never committed, so their photos are all still there.
    for (const QString& file : m_reportFiles)
        EXPECT_TRUE(fileExists(file));
    // The player's record stays, so his profile photo stays with it.
    EXPECT_TRUE(fileExists(*m_player.profileUrl));

    const auto rerun = await(coach::deletePlayerFully(m_player.id, m_player.profileUrl));
    // The second run deletes the 622 counted documents that were left plus the player's record:
    // 623.
    EXPECT_EQ(rerun.totals.deletedDocuments, 1022 - 400 + 1);
    EXPECT_EQ(left(), 0u);
    EXPECT_FALSE(exists("players/pX"));
    for (const QString& file : m_reportFiles)
        EXPECT_FALSE(fileExists(file));
    expectOthersKept();
}

// ---------------------------------------------------------------------------------------------------------
// The screen.

}  // namespace
