// The course-video cache against a loopback web server and the embedded file store.

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "app/services/video_download_service.h"
#include "tests/app/services/media_backend.h"

namespace {

using torvel::VideoDownloadService;
using torvel::videoFileNameFor;

// One row: a test name, an input address and the file name expected for it.
struct NameCase {
    const char* name;
    const char* url;
    const char* file;
};

class VideoFileName : public ::testing::TestWithParam<NameCase> {};

// In every row the name keeps only the ASCII letters and digits of the decoded last path segment,
// drops the query and ends in .mp4: squat.mp4 becomes squatmp4.mp4.
TEST_P(VideoFileName, FollowsTheLastPathSegment) {
    EXPECT_EQ(videoFileNameFor(QString::fromUtf8(GetParam().url)), QString::fromUtf8(GetParam().file));
}

// My%20Clip%2B2.mov decodes to My Clip+2.mov, whose letters and digits give MyClip2mov; an escaped
// slash stays inside the segment instead of splitting it.
INSTANTIATE_TEST_SUITE_P(
    Addresses, VideoFileName,
    ::testing::Values(
        NameCase{"PlainFile", "https://cdn.example.com/videos/squat.mp4", "squatmp4.mp4"},
        NameCase{"QueryIgnored", "https://cdn.example.com/v/bench-press_01.mp4?token=abc&x=1",
                 "benchpress01mp4.mp4"},
        NameCase{"EscapesDecoded", "https://cdn.example.com/v/My%20Clip%2B2.mov", "MyClip2mov.mp4"},
        NameCase{"EscapedSlashStaysInSegment", "torvel-files://store/videos%2Fday1%2Fpush.mp4?token=t",
                 "videosday1pushmp4.mp4"},
        NameCase{"NoAsciiLetterOrDigit", "https://cdn.example.com/v/%D8%B3%D9%83%D9%88%D8%A7%D8%AA", ".mp4"},
        NameCase{"TrailingSlashEmptySegment", "https://cdn.example.com/v/", ".mp4"},
        NameCase{"NonAsciiDropped", "https://cdn.example.com/v/caf%C3%A9-1.mp4", "caf1mp4.mp4"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no path at all the name is video_, digits and .mp4, the same for the same address and
// different for another host; a trailing slash instead gives an empty segment and so .mp4.
TEST(VideoFileNameFallback, AddressWithoutPathTakesAStableHash) {
    const QString first = videoFileNameFor(QStringLiteral("https://cdn.example.com"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^video_\\d+\\.mp4$")).match(first).hasMatch())
        << first.toStdString();
    EXPECT_EQ(first, videoFileNameFor(QStringLiteral("https://cdn.example.com")));
    EXPECT_NE(first, videoFileNameFor(QStringLiteral("https://cdn.example.org")));
    EXPECT_EQ(videoFileNameFor(QStringLiteral("https://cdn.example.com/")),
              videoFileNameFor(QStringLiteral("https://cdn.example.com/")));
    // An address that cannot be parsed still gets a name beginning with video_.
    EXPECT_TRUE(videoFileNameFor(QStringLiteral("http://[::1")).startsWith(QStringLiteral("video_")));
}

// A web server on 127.0.0.1 that counts the requests per path.
class VideoServer {
  public:
    // Any path under /videos answers with its own path as the body, /missing.mp4 answers 404, and
    // /cut/clip.mp4 breaks off mid-body; each handler counts the request first.
    VideoServer() {
        m_server.Get(R"(/videos/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            count(request.path);
            response.set_content("VIDEO " + request.path, "video/mp4");
        });
        m_server.Get("/missing.mp4", [this](const httplib::Request& request, httplib::Response& response) {
            count(request.path);
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        // Promises a long video, sends a little of it, then drops the connection.
        m_server.Get("/cut/clip.mp4", [this](const httplib::Request& request, httplib::Response& response) {
            count(request.path);
            // Declares 100000 bytes but writes 7 on the first call and returns false on the next,
            // so the body ends far short of its declared length.
            response.set_content_provider(100000, "video/mp4",
                                          [](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset > 0)
                                                  return false;
                                              sink.write("partial", 7);
                                              return true;
                                          });
        });
        // One request per connection: a connection kept open for the next request would hold stop() for the
        // server's whole keep-alive wait (five seconds) at the end of every test.
        m_server.set_keep_alive_max_count(1);
        // Binds a free loopback port before starting, so url() knows the port while the thread is
        // still starting.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits until the server is running so the first request of a test cannot arrive before it
        // listens.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~VideoServer() {
        // stop() ends listen_after_bind on the server thread, which is then joined.
        m_server.stop();
        m_thread.join();
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    // Locked because the server thread counts requests while the test reads; an unseen path reads
    // as 0 and gets an entry.
    int hits(const std::string& path) {
        std::lock_guard lock(m_mutex);
        return m_hits[path];
    }

  private:
    void count(const std::string& path) {
        std::lock_guard lock(m_mutex);
        ++m_hits[path];
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, int> m_hits;
};

// Each test gets a fresh temporary folder from MediaBackend and its own web server, so hit counts
// and cached files start empty.
class VideoCache : public MediaBackend {
  protected:
    QString folder() const { return m_dir.filePath("documents/course_videos"); }
    // Hidden and system entries are included, so no leftover file escapes the checks.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    QByteArray contentOf(const QString& name) const {
        QFile file(folder() + QLatin1Char('/') + name);
        // A missing or unreadable file reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void sync(const QString& program, const QStringList& urls) {
        await(VideoDownloadService::syncCourseVideos(program, urls));
    }

    VideoServer m_server;
};

// The empty address is skipped; the other two are saved under names from videoFileNameFor, and the
// course id is stored as cached_program_id.
TEST_F(VideoCache, DownloadsEachVideoUnderItsName) {
    sync("p1", {m_server.url("/videos/squat.mp4"), QString(), m_server.url("/videos/row.mp4")});
    // entryList sorts by name, hence row before squat.
    EXPECT_EQ(files(), QStringList({"rowmp4.mp4", "squatmp4.mp4"}));
    EXPECT_EQ(contentOf("squatmp4.mp4"), QByteArray("VIDEO /videos/squat.mp4"));
    EXPECT_EQ(platform::plugins::Preferences::instance().getString("cached_program_id"), QString("p1"));
}

// Repeated syncs of one course fetch only what is not yet in the folder: each path is hit once,
// even after a third sync adds lunge.
TEST_F(VideoCache, SameCourseDownloadsNothingTwice) {
    const QStringList urls = {m_server.url("/videos/squat.mp4"), m_server.url("/videos/row.mp4")};
    sync("p1", urls);
    sync("p1", urls);
    sync("p1", urls + QStringList{m_server.url("/videos/lunge.mp4")});
    EXPECT_EQ(m_server.hits("/videos/squat.mp4"), 1);
    EXPECT_EQ(m_server.hits("/videos/row.mp4"), 1);
    EXPECT_EQ(m_server.hits("/videos/lunge.mp4"), 1);
    EXPECT_EQ(files().size(), 3);
}

// A new course id empties the folder, including files the cache did not write, before downloading;
// returning to p1 finds no squat file and fetches it a second time.
TEST_F(VideoCache, ChangeOfCourseEmptiesTheFolderFirst) {
    sync("p1", {m_server.url("/videos/squat.mp4")});
    QFile stray(folder() + "/left_over.bin");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    sync("p2", {m_server.url("/videos/row.mp4")});
    EXPECT_EQ(files(), QStringList({"rowmp4.mp4"}));
    EXPECT_EQ(platform::plugins::Preferences::instance().getString("cached_program_id"), QString("p2"));
    // Going back to the first course fetches its video again.
    sync("p1", {m_server.url("/videos/squat.mp4")});
    EXPECT_EQ(m_server.hits("/videos/squat.mp4"), 2);
    EXPECT_EQ(files(), QStringList({"squatmp4.mp4"}));
}

// The cut download leaves no file and does not stop row from being saved; the next sync asks for
// the clip again, making two hits.
TEST_F(VideoCache, CutConnectionLeavesNoFileAndIsTriedAgain) {
    sync("p1", {m_server.url("/cut/clip.mp4"), m_server.url("/videos/row.mp4")});
    EXPECT_EQ(files(), QStringList({"rowmp4.mp4"}));
    sync("p1", {m_server.url("/cut/clip.mp4")});
    EXPECT_EQ(m_server.hits("/cut/clip.mp4"), 2);
    EXPECT_EQ(files(), QStringList({"rowmp4.mp4"}));
}

// A 404 answer is requested once and leaves nothing in the folder.
TEST_F(VideoCache, ErrorAnswerLeavesNoFile) {
    sync("p1", {m_server.url("/missing.mp4")});
    EXPECT_EQ(m_server.hits("/missing.mp4"), 1);
    EXPECT_TRUE(files().isEmpty());
}

// A real local file, an ftp, a data and a custom-scheme address are all passed over, so any copy
// of the local file would show up as a file.
TEST_F(VideoCache, FetchesOnlyWebAndFileStoreAddresses) {
    const QString local = m_dir.filePath("secret.mp4");
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("local");
    file.close();
    sync("p1", {QUrl::fromLocalFile(local).toString(), "ftp://127.0.0.1/a.mp4", "data:video/mp4,abc",
                "custom-app://open/b.mp4"});
    EXPECT_TRUE(files().isEmpty());
}

// a-1 and a_1 both reduce to a1mp4.mp4; only the first is fetched, the second finds the file
// already there.
TEST_F(VideoCache, AddressesReducedToTheSameNameShareOneFile) {
    sync("p1", {m_server.url("/videos/a-1.mp4"), m_server.url("/videos/a_1.mp4")});
    EXPECT_EQ(files(), QStringList({"a1mp4.mp4"}));
    EXPECT_EQ(m_server.hits("/videos/a-1.mp4"), 1);
    EXPECT_EQ(m_server.hits("/videos/a_1.mp4"), 0);
}

// Both syncs are created before either is awaited, so they overlap, yet each file is requested
// once and the folder ends with two files.
TEST_F(VideoCache, OverlappingSyncsFetchEachFileOnce) {
    const QStringList urls = {m_server.url("/videos/squat.mp4"), m_server.url("/videos/row.mp4")};
    auto first = VideoDownloadService::syncCourseVideos("p1", urls);
    auto second = VideoDownloadService::syncCourseVideos("p1", urls);
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(m_server.hits("/videos/squat.mp4"), 1);
    EXPECT_EQ(m_server.hits("/videos/row.mp4"), 1);
    EXPECT_EQ(files().size(), 2);
}

// A file-store address from storeFile is read from the embedded file store and saved under the
// name videoFileNameFor gives it.
TEST_F(VideoCache, CopiesFileStoreAddressesFromTheStore) {
    const QString address = storeFile("videos/press.mp4", "PRESS VIDEO");
    ASSERT_TRUE(address.startsWith("torvel-files://")) << address.toStdString();
    sync("p1", {address});
    const QString name = videoFileNameFor(address);
    EXPECT_EQ(files(), QStringList({name}));
    EXPECT_EQ(contentOf(name), QByteArray("PRESS VIDEO"));
}

}  // namespace
