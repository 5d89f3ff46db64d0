/*
 * Seeds a gym together with everything tied to it and a second gym whose data must survive, then
 * checks that deleteTenantFully removes every document and stored file of the first gym and
 * nothing of the second. seedGym stores the gym's documents first and records their count in
 * m_gymDocuments. gymLeftovers finds that many documents before a deletion and none after it. The
 * cases cover batches capped at 400, a store connection cut after the first batch and then a
 * rerun, exact batch splits for given counts, a gym whose own document is already gone, and
 * safeDeleteFile on several kinds of URL.
 */
#include "app/screens/admin/tenant_deletion.h"

#include <algorithm>
#include <numeric>

#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/app/screens/admin/home/admin_fixture.h"

namespace {

using cloud::EncodableMap;
using Documents = std::vector<std::pair<std::string, EncodableMap>>;

constexpr char kGym[] = "gymA";
constexpr char kOtherGym[] = "gymB";

std::string text(const QString& value) {
    return value.toStdString();
}

// Pads the index to three digits so that ids sort in number order; for example numbered("r", 7)
// gives "r007" and numbered("r", 89) gives "r089".
std::string numbered(const char* prefix, int index) {
    return prefix + QString::number(index).rightJustified(3, QLatin1Char('0')).toStdString();
}

class TenantDeletionTest : public AdminFixture {
  protected:
    // A gym with players (photos, progress reports with photos, measurements), coaches, programs with
    // their days, exercises with stored videos, an outside video link and two copies sharing one video,
    // plans, ads aimed at it; and beside it what must survive: another gym with its own documents and
    // files, an ad for every gym, help requests.
    void seedGym(int reportsPerPlayer, int measurementsPerPlayer) {
        Documents documents;
        const std::string gym = kGym;
        documents.push_back({"tenants/" + gym,
                             {{"brandName", "Iron"},
                              {"createdAt", "2024-01-01T10:00:00.000"},
                              {"logoUrl", text(storeFile("gym/logo.png"))}}});
        // Each of the three players brings 1 + reportsPerPlayer + measurementsPerPlayer documents,
        // so the player count scales the batch counts in the tests below.
        for (int p = 0; p < 3; ++p) {
            const std::string player = "players/" + numbered("p", p);
            documents.push_back(
                {player,
                 {{"tenantId", gym},
                  {"name", "player"},
                  {"profileUrl", text(storeFile(QStringLiteral("gym/player%1.png").arg(p)))}}});
            for (int r = 0; r < reportsPerPlayer; ++r) {
                const QString file = QStringLiteral("gym/report%1_%2.jpg").arg(p).arg(r);
                documents.push_back({player + "/progress_reports/" + numbered("r", r),
                                     {{"imageUrl", text(storeFile(file))}}});
            }
            for (int m = 0; m < measurementsPerPlayer; ++m)
                documents.push_back({player + "/measurements/" + numbered("m", m), {{"weight", 80.5}}});
        }
        // The shared video is stored once and referenced by exercises 4 and 5, so deletion meets
        // two documents pointing at one file.
        const std::string sharedVideo = text(storeFile("gym/shared.mp4"));
        for (int e = 0; e < 6; ++e) {
            EncodableMap exercise{{"tenantId", gym}, {"name", "squat"}};
            // Exercises 0 to 2 get their own stored videos, exercise 3 a link outside the store,
            // and exercises 4 and 5 the shared video.
            if (e < 3)
                exercise["videoUrl"] = text(storeFile(QStringLiteral("gym/video%1.mp4").arg(e)));
            else if (e == 3)
                exercise["videoUrl"] = "https://videos.example.com/squat";
            else
                exercise["videoUrl"] = sharedVideo;
            documents.push_back({"exercises/" + numbered("e", e), exercise});
        }
        documents.push_back(
            {"users/coach1",
             {{"tenantId", gym}, {"role", "coach"}, {"profileUrl", text(storeFile("gym/coach1.png"))}}});
        documents.push_back({"users/owner1", {{"tenantId", gym}, {"role", "owner"}}});
        for (int g = 0; g < 2; ++g) {
            const std::string program = "programs/" + numbered("g", g);
            documents.push_back({program, {{"tenantId", gym}, {"title", "course"}}});
            for (int d = 0; d < 20; ++d)
                documents.push_back({program + "/daily_workouts/" + numbered("d", d), {{"dayIndex", d + 1}}});
        }
        for (int i = 0; i < 4; ++i) {
            documents.push_back({"diets/" + numbered("diet", i), {{"tenantId", gym}}});
            documents.push_back({"supplements/" + numbered("sup", i), {{"tenantId", gym}}});
        }
        documents.push_back(
            {"ads/targeted", {{"targetTenantId", gym}, {"imageUrl", text(storeFile("gym/ad.png"))}}});
        // Counts the tenant document, the players, their reports and measurements, 6 exercises, 2
        // users, 2 programs with 40 days, 8 diets and supplements, and the targeted ad, which is
        // 63 + 3 × (reports + measurements). With 90 reports and 70 measurements that is 543; with
        // 150 reports and 20 measurements it is 573.
        m_gymDocuments = static_cast<int>(documents.size());

        const std::string other = kOtherGym;
        documents.push_back({"tenants/" + other,
                             {{"brandName", "Other"},
                              {"createdAt", "2024-01-02T10:00:00.000"},
                              {"logoUrl", text(storeFile("keep/logo.png"))}}});
        documents.push_back(
            {"players/keep", {{"tenantId", other}, {"profileUrl", text(storeFile("keep/player.png"))}}});
        documents.push_back(
            {"players/keep/progress_reports/r", {{"imageUrl", text(storeFile("keep/report.jpg"))}}});
        documents.push_back(
            {"exercises/keep", {{"tenantId", other}, {"videoUrl", text(storeFile("keep/video.mp4"))}}});
        documents.push_back({"ads/everyone", {{"imageUrl", text(storeFile("keep/ad.png"))}}});
        // The help request carries the gym's tenantId yet must survive; expectOnlyOtherGymLeft
        // checks that it still exists.
        documents.push_back({"help_requests/h1", {{"tenantId", gym}, {"exerciseName", "squat"}}});
        setDocuments(documents);
    }

    // Every document of the gym that is still stored, with the file it points at (empty when none).
    std::vector<std::pair<std::string, QString>> gymLeftovers() {
        std::vector<std::pair<std::string, QString>> left;
        auto add = [&](const cloud::DocumentSnapshot& document, const char* key) {
            const auto* url = document.get(key).getIf<std::string>();
            left.emplace_back(document.path, url ? QString::fromStdString(*url) : QString());
        };
        auto& store = cloud::Store::instance();
        const std::string gym = kGym;
        // Queries each tenant-keyed collection by tenantId; exercises report their videoUrl and
        // the rest their profileUrl, which is empty for documents that have none.
        for (const char* collection : {"exercises", "players", "users", "programs", "diets", "supplements"}) {
            for (const auto& document :
                 query(store.collection(collection).where("tenantId", cloud::Op::Equal, gym))) {
                add(document, std::string(collection) == "exercises" ? "videoUrl" : "profileUrl");
            }
        }
        for (const auto& document :
             query(store.collection("ads").where("targetTenantId", cloud::Op::Equal, gym)))
            add(document, "imageUrl");
        // The collection group queries return every report, measurement and day in the store, not
        // just the gym's; the erase_if below drops the other gym's report.
        for (const auto& document : query(store.collectionGroup("progress_reports")))
            add(document, "imageUrl");
        // Measurements and days carry no file, so an empty key is passed.
        for (const auto& document : query(store.collectionGroup("measurements")))
            add(document, "");
        for (const auto& document : query(store.collectionGroup("daily_workouts")))
            add(document, "");
        // The tenant document is read by its path, because it carries no tenantId to query on.
        const auto tenant = await(store.doc("tenants/" + gym).get());
        if (tenant.exists)
            add(tenant, "logoUrl");
        // The other gym's report is not the gym's.
        std::erase_if(left, [](const auto& entry) { return entry.first.rfind("players/keep/", 0) == 0; });
        return left;
    }

    // Holds the other gym's logo, player photo, report image and video, plus the image of the ad
    // for every gym, in alphabetical order; expectOnlyOtherGymLeft compares this list with
    // filesInFolder as an ordered list.
    QStringList keptFiles() const {
        return {QStringLiteral("keep/ad.png"), QStringLiteral("keep/logo.png"),
                QStringLiteral("keep/player.png"), QStringLiteral("keep/report.jpg"),
                QStringLiteral("keep/video.mp4")};
    }

    // Passes only if no document of the gym is found, the folder holds exactly the kept files, and
    // each surviving document still exists.
    void expectOnlyOtherGymLeft() {
        EXPECT_TRUE(gymLeftovers().empty());
        EXPECT_EQ(filesInFolder(), keptFiles());
        for (const char* path : {"tenants/gymB", "players/keep", "players/keep/progress_reports/r",
                                 "exercises/keep", "ads/everyone", "help_requests/h1"})
            EXPECT_TRUE(exists(path)) << path;
    }

    // Set by seedGym to the number of the gym's own documents, the tenant document included.
    int m_gymDocuments = 0;
};

TEST_F(TenantDeletionTest, RemovesEveryDocumentAndFileOfTheGymInBatchesOfAtMost400) {
    seedGym(/*reportsPerPlayer=*/90, /*measurementsPerPlayer=*/70);
    ASSERT_GT(m_gymDocuments, 400);
    // Before deleting, gymLeftovers must see every seeded gym document, or an empty result
    // afterwards would prove nothing.
    ASSERT_EQ(gymLeftovers().size(), static_cast<std::size_t>(m_gymDocuments));

    std::vector<torvel::TenantDeletionProgress> reports;
    const auto result = await(torvel::deleteTenantFully(
        QString::fromLatin1(kGym), [&](const auto& progress) { reports.push_back(progress); }));

    ASSERT_GE(result.batchSizes.size(), 2u);
    for (std::size_t size : result.batchSizes)
        EXPECT_LE(size, 400u);
    // The batch sizes add up to every gym document, here 543, so the tenant document is counted in
    // a batch.
    EXPECT_EQ(std::accumulate(result.batchSizes.begin(), result.batchSizes.end(), std::size_t{0}),
              static_cast<std::size_t>(m_gymDocuments));
    EXPECT_TRUE(result.tenantDocumentDeleted);
    EXPECT_EQ(result.totals.deletedDocuments, m_gymDocuments);
    // The progress callback runs once per committed batch.
    ASSERT_EQ(reports.size(), result.batchSizes.size());
    expectOnlyOtherGymLeft();
}

TEST_F(TenantDeletionTest, FailureMidwayLeavesNoDocumentWithoutItsFileAndARerunFinishes) {
    seedGym(/*reportsPerPlayer=*/150, /*measurementsPerPlayer=*/20);
    const std::string storeChannel = platform::plugins::kCloudStoreChannel;
    // Removing the host's handler for the store channel makes every later store call fail with
    // CloudError.
    auto cut = [&] {
        // The connection to the store drops once the first batch is in.
        m_messenger->hostSide().setMessageHandler(storeChannel, nullptr);
    };
    EXPECT_THROW(await(torvel::deleteTenantFully(QString::fromLatin1(kGym),
                                                 [&](const auto& progress) {
                                                     // committedBatches reaches 1 after the first batch
                                                     // commits, so only that batch lands.
                                                     if (progress.committedBatches == 1)
                                                         cut();
                                                 })),
                 cloud::CloudError);

    // Replacing the store plugin installs a new handler on the channel, so the store can be read
    // again for the checks and the rerun.
    std::erase_if(m_plugins, [](const auto& plugin) {
        return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
    });
    m_plugins.push_back(
        std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));

    const auto left = gymLeftovers();
    // Exactly one batch of 400 went through; with 573 seeded documents, 173 remain.
    EXPECT_EQ(left.size(), static_cast<std::size_t>(m_gymDocuments - 400));
    for (const auto& [path, url] : left) {
        // Every remaining document that points at a stored file must still find that file, so no
        // file is deleted ahead of its document.
        if (url.startsWith(QStringLiteral("torvel-files:")))
            EXPECT_TRUE(fileExists(url)) << path << " points at a deleted file";
    }

    // Runs again without a progress callback.
    const auto rerun = await(torvel::deleteTenantFully(QString::fromLatin1(kGym)));
    EXPECT_EQ(rerun.totals.deletedDocuments, m_gymDocuments - 400);
    expectOnlyOtherGymLeft();
}

// Only diet plans depend on the gym here, so the batches follow the count alone: the gym document rides
// in the last batch without being counted toward its limit.
struct BatchCase {
    // Number of diet documents tied to the gym, the only dependents in these cases.
    int dependents;
    // Expected document count of each committed batch, in order.
    std::vector<std::size_t> batches;
};

class TenantDeletionBatches : public TenantDeletionTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(TenantDeletionBatches, SplitsDeletionsIntoBatches) {
    // The tenant document has no other dependents, and its logo is the only stored file.
    Documents documents{
        {"tenants/gymA",
         {{"createdAt", "2024-01-01T10:00:00.000"}, {"logoUrl", text(storeFile("gym/logo.png"))}}}};
    for (int i = 0; i < GetParam().dependents; ++i)
        documents.push_back({"diets/" + numbered("d", i), {{"tenantId", std::string(kGym)}}});
    setDocuments(documents);

    const auto result = await(torvel::deleteTenantFully(QString::fromLatin1(kGym)));

    EXPECT_EQ(result.batchSizes, GetParam().batches);
    // With the logo gone the folder holds nothing.
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_FALSE(exists("tenants/gymA"));
}

// Trace: 401 dependents fill one batch of 400, and the last diet goes with the gym document in a
// batch of 2. With 400 dependents the gym document goes alone in a batch of 1.
INSTANTIATE_TEST_SUITE_P(Counts, TenantDeletionBatches,
                         ::testing::Values(BatchCase{0, {1}}, BatchCase{1, {2}}, BatchCase{399, {400}},
                                           BatchCase{400, {400, 1}}, BatchCase{401, {400, 2}},
                                           BatchCase{800, {400, 400, 1}}));

// The gym document was never stored here, so the two dependents are the whole deletion.
TEST_F(TenantDeletionTest, AGymDeletedElsewhereStillLosesItsDependents) {
    setDocuments(
        {{"players/p1", {{"tenantId", std::string(kGym)}, {"profileUrl", text(storeFile("gym/p1.png"))}}},
         {"diets/d1", {{"tenantId", std::string(kGym)}}}});

    const auto result = await(torvel::deleteTenantFully(QString::fromLatin1(kGym)));

    // There was no tenant document to delete, yet the run still succeeds.
    EXPECT_FALSE(result.tenantDocumentDeleted);
    EXPECT_EQ(result.batchSizes, std::vector<std::size_t>{2});
    EXPECT_FALSE(exists("players/p1"));
    EXPECT_TRUE(filesInFolder().isEmpty());
}

struct FileCase {
    const char* name;
    QString url;
    // The value safeDeleteFile is expected to return for this URL.
    bool deleted;
};

TEST_F(TenantDeletionTest, SafeDeleteTouchesOnlyTheStoresOwnFilesAndNeverFails) {
    const QString stored = storeFile(QStringLiteral("gym/a.png"));
    const QString gone = storeFile(QStringLiteral("gym/b.png"));
    // Removing b.png beforehand leaves a store URL that points at nothing.
    await(cloud::Storage::instance().ref(QStringLiteral("gym/b.png")).remove());
    const std::vector<FileCase> cases{
        {"empty", QString(), false},
        {"outside link", QStringLiteral("https://videos.example.com/a.png"), false},
        {"stored file", stored, true},
        {"already gone", gone, false},
    };
    for (const auto& c : cases) {
        // Returns true only for the store file that still exists; an empty URL, an outside link
        // and a file already gone return false, and none of them throws out of await.
        EXPECT_EQ(await(torvel::safeDeleteFile(c.url)), c.deleted) << c.name;
    }
    EXPECT_FALSE(fileExists(stored)) << "the stored file was not deleted";
}

}  // namespace
