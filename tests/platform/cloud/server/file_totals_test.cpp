// The files each gym stores, in all, through the network's server: held to the server's setting by the
// database, gym by gym and for the files of no gym (the administrator's), counted exactly as files are
// stored, replaced and deleted.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/cloud/files/file_backend.h"
#include "platform/cloud/files/storage_error.h"
#include "platform/cloud/remote/remote_file_store.h"
#include "tests/platform/cloud/server/in_process_server.h"

namespace {

using namespace platform::cloud;

constexpr qint64 kMiB = 1024 * 1024;

// A step of a gym's people with their files: who stores or deletes which file, and what comes of it.
struct Step {
    const char* who;
    const char* path;
    int mebibytes;  // the bytes stored; 0 deletes the file
    const char* outcome;
};

TEST(FileTotals, EachGymAndTheNetworksOwnFilesAreHeldToTheirTotal) {
    servertest::InProcessServer server({}, {},
                                       [](auto& options) { options.maxStoredBytesPerGym = 3 * kMiB; });
    const std::map<std::string, std::string> sessions = {
        {"super", server.signedIn(servertest::InProcessServer::kAdmin, "super")},
        {"coachA", server.signedIn("coach@gyma.example", "coach", "gymA")},
        {"ownerA", server.signedIn("owner@gyma.example", "owner", "gymA")},
        {"ownerB", server.signedIn("owner@gymb.example", "owner", "gymB")},
    };
    QTemporaryDir caches;
    ASSERT_TRUE(caches.isValid());
    int stores = 0;
    const auto run = [&](const Step& step) -> std::string {
        const std::string session = sessions.at(step.who);
        remote::RemoteFileStore store(
            server.channel(), [session] { return session; }, caches.filePath(QString::number(++stores)));
        try {
            if (step.mebibytes == 0)
                store.remove(QString::fromLatin1(step.path));
            else
                store.putBytes(QString::fromLatin1(step.path), QByteArray(step.mebibytes * kMiB, 'x'),
                               QStringLiteral("video/mp4"));
        } catch (const StorageError& error) {
            return error.code();
        }
        return "ok";
    };

    const Step steps[] = {
        {"coachA", "players_profiles/gymA_1.jpg", 2, "ok"},
        {"ownerA", "players_profiles/gymA_2.jpg", 2, "resource-exhausted"},  // the gym's, whoever stores it
        {"ownerB", "players_profiles/gymB_1.jpg", 2, "ok"},                  // another gym counts its own
        {"super", "ads/ad1.jpg", 2, "ok"},  // the network's own files count apart
        {"super", "ads/ad2.jpg", 2, "resource-exhausted"},
        {"coachA", "players_profiles/gymA_1.jpg", 3, "ok"},  // a file stored anew counts once
        {"coachA", "players_profiles/gymA_2.jpg", 1, "resource-exhausted"},
        {"coachA", "players_profiles/gymA_1.jpg", 0, "ok"},
        {"ownerA", "players_profiles/gymA_2.jpg", 2, "ok"},  // the room a deleted file left
        {"ownerA", "players_profiles/gymA_3.jpg", 1, "ok"},
    };
    for (const Step& step : steps)
        EXPECT_EQ(run(step), step.outcome) << step.who << " stores " << step.path;

    auto admin = PgConnection::connect(server.project().superuser());
    const auto row = [&](const std::string& sql) {
        auto result = admin->exec(sql);
        return result.rows() ? std::string(result.text(0, 0)) : std::string("none");
    };
    EXPECT_EQ(row("SELECT string_agg(path, ' ' ORDER BY path) FROM files"),
              "ads/ad1.jpg players_profiles/gymA_2.jpg players_profiles/gymA_3.jpg "
              "players_profiles/gymB_1.jpg")
        << "a refused file leaves nothing behind";
    const std::string counted = "SELECT string_agg(gym || '=' || bytes, ' ' ORDER BY gym) FROM file_totals";
    const std::string stored =
        "SELECT string_agg(gym || '=' || bytes, ' ' ORDER BY gym) FROM (SELECT coalesce(f.gym, '') AS gym, "
        "sum(length(c.data)) AS bytes FROM files f JOIN file_chunks c ON c.path = f.path GROUP BY 1) s";
    EXPECT_EQ(row(counted), row(stored));
    EXPECT_EQ(row(counted), "=" + std::to_string(2 * kMiB) + " gymA=" + std::to_string(3 * kMiB) +
                                " gymB=" + std::to_string(2 * kMiB));

    // What the program shows the user who is refused.
    const std::string session = sessions.at("ownerB");
    remote::RemoteFileStore store(
        server.channel(), [session] { return session; }, caches.filePath(QStringLiteral("message")));
    try {
        store.putBytes(QStringLiteral("players_profiles/gymB_2.jpg"), QByteArray(2 * kMiB, 'x'),
                       QStringLiteral("video/mp4"));
        ADD_FAILURE() << "a file past the gym's total was stored";
    } catch (const StorageError& error) {
        EXPECT_EQ(error.code(), "resource-exhausted");
        EXPECT_EQ(error.message(),
                  "this gym's files would take more than 3072 kB: delete some of them first");
    }
}

}  // namespace
