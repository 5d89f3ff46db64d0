// Files through the network's server: what it refuses before storing anything, what an upload that breaks
// off leaves, how many uploads one user may have in flight, and who reads what. The cases every file store
// shares run through the server in tests/platform/cloud/server/db/shared_file_store_test.cpp.
#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "platform/cloud/remote/remote_file_store.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "tests/platform/cloud/server/in_process_server.h"
#include "tests/support/eventually.h"
#include "tests/support/tcp_proxy.h"

namespace {

using namespace platform::cloud;
using remote::RemoteFileStore;
namespace proto = ::torvel::rpc;

constexpr qint64 kChunk = FileBackend::kCopyChunkBytes;
constexpr qint64 kLimit = 200 * kChunk;  // what the server takes of one file
// A file of gym A's, which its staff store under the gym's name.
const QString kVideo = QStringLiteral("players_profiles/gymA_old.mp4");
const QByteArray kOldVideo("the old video");

std::string codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const StorageError& error) {
        return error.code();
    }
    return "ok";
}

// One server for the program, with the people of two gyms signed in. It has one database connection, so
// that a call holding it shows: the next one fails "resource-exhausted" after a second.
struct Network {
    servertest::InProcessServer server{{.size = 1, .acquireTimeout = std::chrono::seconds(1)}};
    std::string coachA = server.signedIn("coach@gyma.example", "coach", "gymA");
    std::string ownerA = server.signedIn("owner@gyma.example", "owner", "gymA");
    std::string ownerB = server.signedIn("owner@gymb.example", "owner", "gymB");
    std::string playerB = server.signedIn("player@gymb.example", "player", "gymB");
};

Network& network() {
    static Network instance;
    return instance;
}

class FilesThroughServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_admin = PgConnection::connect(network().server.project().superuser());
        m_admin->exec("TRUNCATE files CASCADE");
    }

    // The desktop's store of the user with `session`, through the server at `port` (its own by default).
    std::unique_ptr<RemoteFileStore> storeOf(const std::string& session, int port = 0) {
        return std::make_unique<RemoteFileStore>(
            network().server.channel(port), [session] { return session; },
            m_dir.filePath(QString::number(++m_stores)));
    }

    // Every object the server holds, with the bytes its chunks add up to.
    QStringList stored() {
        auto rows = m_admin->exec(
            "SELECT coalesce(f.path, '(no object) ' || c.path) || ' ' || coalesce(sum(length(c.data)), 0) "
            "FROM files f FULL JOIN file_chunks c ON c.path = f.path GROUP BY f.path, c.path ORDER BY 1");
        QStringList found;
        for (int row = 0; row < rows.rows(); ++row)
            found << QString::fromStdString(std::string(rows.text(row, 0)));
        return found;
    }
    QStringList onlyTheOldVideo() const { return {kVideo + u' ' + QString::number(kOldVideo.size())}; }

    // An upload as a client of the protocol sends it, chunk by chunk.
    struct RawUpload {
        explicit RawUpload(const std::string& session,
                           const std::shared_ptr<grpc::Channel>& channel = network().server.channel())
            : stub(proto::Files::NewStub(channel)) {
            context.AddMetadata("authorization", "Bearer " + session);
            // Long enough for any answer here; a test that waits longer has found a server that never
            // answers.
            context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
            stream = stub->Upload(&context, &reply);
        }
        std::unique_ptr<proto::Files::Stub> stub;
        grpc::ClientContext context;
        proto::FileInfo reply;
        std::unique_ptr<grpc::ClientWriter<proto::UploadChunk>> stream;

        bool send(qint64 announced, qint64 bytes, bool last, bool first = true) {
            proto::UploadChunk chunk;
            if (first) {
                chunk.set_path(kVideo.toStdString());
                chunk.set_content_type("video/mp4");
                chunk.set_size(announced);
            }
            chunk.set_data(std::string(static_cast<std::size_t>(bytes), 'v'));
            chunk.set_last(last);
            return stream->Write(chunk);
        }
        std::string finish() {
            stream->WritesDone();
            const grpc::Status status = stream->Finish();
            return status.ok() ? "ok" : platform::cloud::rpc::fromStatus(status).code;
        }
    };

    // Whether `session` may start two uploads now, each user's most: so the server has let go of every
    // earlier upload of his, whatever it came to.
    static bool uploadsFree(const std::string& session) {
        RawUpload first(session);
        RawUpload second(session);
        for (RawUpload* upload : {&first, &second}) {
            upload->send(kChunk, 10, false);
            upload->stream->WaitForInitialMetadata();  // sent once the server has taken the upload
        }
        first.context.TryCancel();
        second.context.TryCancel();
        return first.finish() == "cancelled" && second.finish() == "cancelled";
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PgConnection> m_admin;
    int m_stores = 0;
};

// --- what the server refuses before it stores anything -----------------------------------------------------

struct LimitCase {
    const char* name;
    qint64 announced;
    qint64 sent;
};

class UploadLimits : public FilesThroughServer, public ::testing::WithParamInterface<LimitCase> {};

TEST_F(FilesThroughServer, AnUploadItsUserMayNotStoreIsRefusedBeforeItsBytesAreSent) {
    storeOf(network().coachA)->putBytes(kVideo, kOldVideo, QStringLiteral("video/mp4"));
    RawUpload upload(network().ownerB);
    upload.send(3 * kChunk, 0, false);
    // Refused on its first chunk: an upload that ends without its last one would otherwise be "cancelled".
    EXPECT_EQ(upload.finish(), "unauthorized");
    EXPECT_EQ(stored(), onlyTheOldVideo());
}

TEST_P(UploadLimits, RefuseTheFileAndKeepTheOldObject) {
    storeOf(network().coachA)->putBytes(kVideo, kOldVideo, QStringLiteral("video/mp4"));
    RawUpload upload(network().coachA);
    qint64 sent = 0;
    bool open = upload.send(GetParam().announced, std::min(kChunk, GetParam().sent), false);
    sent += std::min(kChunk, GetParam().sent);
    while (open && sent < GetParam().sent) {
        const qint64 next = std::min(kChunk, GetParam().sent - sent);
        sent += next;
        open = upload.send(0, next, sent == GetParam().sent, false);
    }
    EXPECT_EQ(upload.finish(), "file-too-large");
    EXPECT_EQ(stored(), onlyTheOldVideo());
    EXPECT_EQ(storeOf(network().coachA)->getBytes(kVideo), kOldVideo);
}

INSTANTIATE_TEST_SUITE_P(Files, UploadLimits,
                         ::testing::Values(LimitCase{"AnnouncedOneByteOver", kLimit + 1, 0},
                                           LimitCase{"AnnouncedFarOver", 1000 * kLimit, kChunk},
                                           LimitCase{"SentOneByteMoreThanAnnouncedAndAllowed", 13,
                                                     kLimit + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- uploads that break off --------------------------------------------------------------------------------

TEST_F(FilesThroughServer, AnUploadCutHalfwayLeavesTheOldObject) {
    testsupport::TcpProxy proxy(network().server.port());
    auto store = storeOf(network().coachA, proxy.port());
    store->putBytes(kVideo, kOldVideo, QStringLiteral("video/mp4"));
    const QString address = store->downloadAddress(kVideo);
    const QString source = m_dir.filePath(QStringLiteral("source.mp4"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3 * kChunk, 'n'));
    }
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto cutHalfway = [&](qint64 copied, qint64) {
        if (copied == kChunk)
            proxy.cut();
    };

    EXPECT_EQ(codeOf([&] { store->putStream(kVideo, file.handle(), "video/mp4", kLimit, cutHalfway); }),
              "unavailable");
    ASSERT_TRUE(testsupport::eventually([] { return uploadsFree(network().coachA); }))
        << "the server let go of the cut-off upload";
    EXPECT_EQ(stored(), onlyTheOldVideo()) << "nothing of the cut-off upload is left";
    proxy.restore();
    EXPECT_EQ(store->getBytes(kVideo), kOldVideo);
    EXPECT_EQ(store->downloadAddress(kVideo), address);
}

TEST_F(FilesThroughServer, AnUploadThatEndsBeforeItsLastChunkStoresNothing) {
    storeOf(network().coachA)->putBytes(kVideo, kOldVideo, QStringLiteral("video/mp4"));
    struct Ending {
        const char* what;
        std::function<void(RawUpload&)> end;
    };
    const std::vector<Ending> endings = {
        {"the client stops sending", [](RawUpload&) {}},
        {"the client cancels", [](RawUpload& upload) { upload.context.TryCancel(); }},
    };
    for (const auto& ending : endings) {
        RawUpload upload(network().coachA);
        ASSERT_TRUE(upload.send(3 * kChunk, kChunk, false));
        ASSERT_TRUE(upload.send(0, kChunk, false, false));
        ending.end(upload);
        EXPECT_EQ(upload.finish(), "cancelled") << ending.what;
        EXPECT_EQ(stored(), onlyTheOldVideo()) << ending.what;
    }
}

TEST_F(FilesThroughServer, AnUploadThatStallsIsCancelledAndGivesItsPlaceBack) {
    // A server of its own that waits little for an upload's next chunk, and takes one upload per user. Not
    // too little: on a busy machine the first chunk may take a while to come through as well.
    servertest::InProcessServer server({},
                                       {.uploadsPerUser = 1, .uploadIdleTimeout = std::chrono::seconds(2)});
    const std::string coach = server.signedIn("coach@gyma.example", "coach", "gymA");
    RawUpload stalled(coach, server.channel());
    ASSERT_TRUE(stalled.send(3 * kChunk, kChunk, false));
    // Nothing more is sent, and the stream stays open.
    const grpc::Status status = stalled.stream->Finish();
    EXPECT_EQ(status.error_code(), grpc::StatusCode::CANCELLED) << status.error_message();

    // The server's side of the cancelled upload ends a moment after the client hears of it.
    EXPECT_TRUE(testsupport::eventually([&] {
        RawUpload next(coach, server.channel());
        next.send(2, 2, true);
        return next.finish() == "ok";
    })) << "the stalled upload gave its place back";
    auto admin = PgConnection::connect(server.project().superuser());
    EXPECT_EQ(admin->exec("SELECT size FROM files").text(0, 0), "2")
        << "nothing of the stalled upload was stored";
}

TEST_F(FilesThroughServer, EachUserHasAtMostTwoUploadsInFlight) {
    std::vector<std::unique_ptr<RawUpload>> open;
    for (int i = 0; i < 2; ++i) {
        open.push_back(std::make_unique<RawUpload>(network().coachA));
        ASSERT_TRUE(open.back()->send(kChunk, 10, false));
        open.back()->stream->WaitForInitialMetadata();  // the server has taken it
    }
    RawUpload third(network().coachA);
    third.send(kChunk, 10, true);
    EXPECT_EQ(third.finish(), "resource-exhausted");
    EXPECT_EQ(
        codeOf([&] { storeOf(network().ownerA)->putBytes("notifications/gymA_a.png", "logo", "image/png"); }),
        "ok")
        << "another user uploads all the same";

    for (auto& upload : open) {
        upload->context.TryCancel();
        upload->finish();
    }
    EXPECT_TRUE(testsupport::eventually([] { return uploadsFree(network().coachA); }))
        << "the ended uploads gave their places back";
}

// --- slow clients ------------------------------------------------------------------------------------------

TEST_F(FilesThroughServer, ASlowClientHoldsNoDatabaseConnection) {
    const QByteArray video(3 * kChunk, 'v');
    storeOf(network().coachA)->putBytes(kVideo, video, QStringLiteral("video/mp4"));
    // An upload that has sent its first chunk, and a download that has read its first, both waiting.
    RawUpload upload(network().coachA);
    ASSERT_TRUE(upload.send(2 * kChunk, kChunk, false));
    upload.stream->WaitForInitialMetadata();
    auto stub = proto::Files::NewStub(network().server.channel());
    grpc::ClientContext downloadContext;
    downloadContext.AddMetadata("authorization", "Bearer " + network().coachA);
    proto::DownloadRequest request;
    request.set_path(kVideo.toStdString());
    auto download = stub->Download(&downloadContext, request);
    proto::DownloadChunk chunk;
    ASSERT_TRUE(download->Read(&chunk));

    auto owner = storeOf(network().ownerA);
    EXPECT_EQ(codeOf([&] { owner->putBytes("notifications/gymA_a.png", "logo", "image/png"); }), "ok");
    EXPECT_EQ(codeOf([&] { EXPECT_EQ(owner->getBytes("notifications/gymA_a.png"), "logo"); }), "ok");

    qint64 read = static_cast<qint64>(chunk.data().size());
    while (download->Read(&chunk))
        read += static_cast<qint64>(chunk.data().size());
    EXPECT_TRUE(download->Finish().ok());
    EXPECT_EQ(read, video.size()) << "the download read the upload it started with";
    ASSERT_TRUE(upload.send(0, kChunk, true, false));
    EXPECT_EQ(upload.finish(), "ok");
    EXPECT_EQ(storeOf(network().coachA)->getBytes(kVideo), QByteArray(2 * kChunk, 'v'));
}

// --- who reads what ----------------------------------------------------------------------------------------

TEST_F(FilesThroughServer, FilesStayWithTheirGymAndAddressesServeWhoeverHoldsThem) {
    const QString photo = QStringLiteral("players_profiles/gymA_1.jpg");
    auto coachA = storeOf(network().coachA);
    auto ownerA = storeOf(network().ownerA);
    auto ownerB = storeOf(network().ownerB);
    auto playerB = storeOf(network().playerB);
    auto nobody = storeOf("no-such-session");
    coachA->putBytes(photo, "photo", "image/jpeg");
    const QString address = coachA->downloadAddress(photo);

    struct Case {
        const char* what;
        std::function<void()> call;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the owner reads his coach's upload", [&] { EXPECT_EQ(ownerA->getBytes(photo), "photo"); }, "ok"},
        {"another gym's player reads it", [&] { playerB->getBytes(photo); }, "object-not-found"},
        {"another gym's player asks what it is", [&] { playerB->metadata(photo); }, "object-not-found"},
        {"another gym's owner overwrites it", [&] { ownerB->putBytes(photo, "vandal", "image/jpeg"); },
         "unauthorized"},
        {"another gym's owner deletes it", [&] { ownerB->remove(photo); }, "object-not-found"},
        {"a player stores what is not his photo",
         [&] { playerB->putBytes("exercises/x.mp4", "v", "video/mp4"); }, "unauthorized"},
        {"another gym's player holding the address reads it",
         [&] {
             QFile copy(playerB->localFileFor(address));
             ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
             EXPECT_EQ(copy.readAll(), "photo");
             EXPECT_EQ(playerB->referenceFromDownloadAddress(address), photo);
         },
         "ok"},
        // Whether there is an object at all is told only to those who may read it.
        {"a forged address", [&] { playerB->localFileFor(address.left(address.size() - 1)); },
         "object-not-found"},
        {"no session reads by path", [&] { nobody->getBytes(photo); }, "unauthenticated"},
        {"no session reads by address", [&] { nobody->localFileFor(address); }, "unauthenticated"},
        {"no session uploads", [&] { nobody->putBytes("logos/x.png", "x", "image/png"); }, "unauthenticated"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codeOf(c.call), c.expected) << c.what;
    EXPECT_EQ(ownerA->getBytes(photo), QByteArray("photo"));
    EXPECT_EQ(stored(), QStringList{photo + " 5"});
}

}  // namespace
