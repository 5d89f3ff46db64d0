// Drives the operator's command line against a backend in a temporary home.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ToolRun {
    int exitCode = -1;
    // True when the tool ended by a signal rather than by exiting; a crash must not count as a
    // clean refusal.
    bool crashed = false;
    QString out;
    QString err;
};

class KorvaneCloudTest : public ::testing::Test {
  protected:
    // Runs the tool; a file size limit makes every write past that many bytes fail as on a full disk.
    ToolRun run(const QStringList& arguments, const QByteArray& input = {}, rlim_t fileSizeLimit = 0) {
        QProcess process;
        if (fileSizeLimit > 0) {
            // The modifier runs in the child after fork and before exec, so the signal setting and
            // the limit apply only to the tool.
            process.setChildProcessModifier([fileSizeLimit] {
                // Ignored, the signal leaves the write failing with EFBIG instead of ending the tool.
                ::signal(SIGXFSZ, SIG_IGN);
                // Soft and hard limits are both set to the given byte count. For example, 16 lets
                // the tool write at most 16 bytes into any one file.
                rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        process.setProcessEnvironment(env);
        process.start(KORVANE_CLOUD_PATH, arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        // Standard output and error are decoded as UTF-8, so non-Latin text and the masking dots
        // compare as text.
        return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    // The settings file the tool keeps under the temporary XDG_CONFIG_HOME.
    QString settingsFile() const { return m_home.filePath("config/Torvel/settings.json"); }
    QTemporaryDir m_home;
};

}  // namespace

// An operator finds the verbs through the usage the tool prints when given none it knows.
TEST_F(KorvaneCloudTest, UsageNamesEveryAreaTheToolAccepts) {
    // Both no arguments and `--help` print the usage to standard error and exit with 2.
    for (const QString& asked : {QString(), QStringLiteral("--help")}) {
        const ToolRun usage = run(asked.isEmpty() ? QStringList() : QStringList{asked});
        EXPECT_EQ(usage.exitCode, 2);
        // Each area must appear as "korvane-cloud <area> " with a trailing space, so a longer word
        // that merely starts with the name does not match.
        for (const char* area : {"accounts", "settings", "documents", "server", "relay"})
            EXPECT_TRUE(usage.err.contains(QStringLiteral("korvane-cloud %1 ").arg(QLatin1String(area))))
                << area << " is missing from:\n"
                << usage.err.toStdString();
    }
}

TEST_F(KorvaneCloudTest, ManagesAccountsWithPasswordsFromStandardInput) {
    // The address is added in mixed case. `exists` finds it in lower case, while `list` shows it
    // as it was written.
    ToolRun added = run({"accounts", "add", "Admin@Example.com", "--password-stdin"}, "secret1\n");
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(run({"accounts", "exists", "admin@example.com"}).exitCode, 0);
    EXPECT_EQ(run({"accounts", "exists", "other@example.com"}).exitCode, 1);
    EXPECT_TRUE(run({"accounts", "list"}).out.contains("Admin@Example.com"));
    EXPECT_FALSE(added.out.contains("secret1"));

    // A too-short password is refused with the code "weak-password", and the stored one stays.
    ToolRun weak = run({"accounts", "set-password", "admin@example.com", "--password-stdin"}, "123\n");
    EXPECT_NE(weak.exitCode, 0);
    EXPECT_TRUE(weak.err.contains("weak-password")) << weak.err.toStdString();

    EXPECT_EQ(run({"accounts", "remove", "admin@example.com"}).exitCode, 0);
    EXPECT_EQ(run({"accounts", "exists", "admin@example.com"}).exitCode, 1);
}

TEST_F(KorvaneCloudTest, ShowsSettingsWithSecretsMasked) {
    ASSERT_EQ(run({"settings", "set", "cloud.apiKey", "AIzaVerySecretKey9876"}).exitCode, 0);
    ASSERT_EQ(run({"settings", "set", "superAdminEmail", "admin@example.com"}).exitCode, 0);
    ToolRun shown = run({"settings", "show"});
    EXPECT_TRUE(shown.out.contains("superAdminEmail = admin@example.com")) << shown.out.toStdString();
    // A secret setting shows only its last four characters after the mask.
    EXPECT_TRUE(shown.out.contains("cloud.apiKey = ••••9876")) << shown.out.toStdString();
    EXPECT_FALSE(shown.out.contains("VerySecret"));
    // A default value shows up without ever being set.
    EXPECT_TRUE(shown.out.contains("storage.hostWord = torvelstorage")) << "defaults shipped with the assets";
}

TEST_F(KorvaneCloudTest, WritesDocumentsKeepingWholeAndRealNumbersApart) {
    // 25 is written as a whole number and 80.0 as a real number. Reading back must keep "80.0"
    // rather than turning it into 80.
    ASSERT_EQ(
        run({"documents", "set", "players/p1", R"({"name": "علي", "age": 25, "weight": 80.0})"}).exitCode, 0);
    ToolRun read = run({"documents", "get", "players/p1"});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.contains("\"age\": 25,")) << read.out.toStdString();
    EXPECT_TRUE(read.out.contains("\"weight\": 80.0")) << read.out.toStdString();
    // A top-level array is not a document, so it is refused.
    EXPECT_NE(run({"documents", "set", "players/p2", "[1, 2]"}).exitCode, 0);
    EXPECT_TRUE(run({"documents", "list", "players"}).out.contains("players/p1"));
}

// What the tool prints for times and bytes it reads back as times and bytes, so a document it shows can be
// written again as it was (a help request's "timestamp" stays a time the screens compare).
TEST_F(KorvaneCloudTest, TimesAndBytesItPrintsAreReadBackAsTimesAndBytes) {
    // "$timestamp" and "$bytes" objects are read as typed values. "note" has a key besides
    // "$timestamp", so it stays a plain object and its "yesterday" is not parsed as a time.
    const QString written =
        R"({"timestamp": {"$timestamp": "2026-12-14T20:30:05.250Z"}, "photo": {"$bytes": "AAEC/w=="}, )"
        R"("note": {"$timestamp": "yesterday", "other": 1}})";
    ASSERT_EQ(run({"documents", "set", "help_requests/r1", written}).exitCode, 0);
    ToolRun read = run({"documents", "get", "help_requests/r1"});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.contains(R"("timestamp": {
    "$timestamp": "2026-12-14T20:30:05.250Z")"))
        << read.out.toStdString();
    EXPECT_TRUE(read.out.contains(R"("$bytes": "AAEC/w==")")) << read.out.toStdString();
    EXPECT_TRUE(read.out.contains(R"("other": 1)")) << "an object with other keys stays an object";

    // Feeding the printed document back to `set` must give a second document that prints exactly
    // the same.
    ToolRun copied = run({"documents", "set", "help_requests/r2", read.out});
    ASSERT_EQ(copied.exitCode, 0) << copied.err.toStdString();
    EXPECT_EQ(run({"documents", "get", "help_requests/r2"}).out, read.out);

    // A "$timestamp" whose text is not a time is refused, and the error quotes the text.
    ToolRun wrong = run({"documents", "set", "help_requests/r3", R"({"timestamp": {"$timestamp": "soon"}})"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.contains("soon")) << wrong.err.toStdString();
}

TEST_F(KorvaneCloudTest, SettingThatCannotBeWrittenFailsAndKeepsTheOldFile) {
    ASSERT_EQ(run({"settings", "set", "superAdminEmail", "admin@example.com"}).exitCode, 0);
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // A 16-byte file size limit makes writing the new settings fail; the earlier write with no
    // limit set the file that must survive.
    ToolRun full = run({"settings", "set", "cloud.projectId", "torvel-gyms"}, {}, 16);
    EXPECT_NE(full.exitCode, 0);
    EXPECT_TRUE(full.err.contains("settings.json")) << full.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Hidden files are listed too, so a leftover temporary file would show up next to
    // settings.json.
    EXPECT_EQ(QDir(m_home.filePath("config/Torvel")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"settings.json"})
        << "no temporary file is left behind";

    // The old file must still be readable as settings after the failed write.
    ToolRun shown = run({"settings", "get", "superAdminEmail"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out.trimmed(), "admin@example.com");
}

// A document of `depth` lists inside each other, under one key.
QString nestedDocument(int depth) {
    // For example, depth 2 gives {"a": [[]]}.
    return "{\"a\": " + QString("[").repeated(depth) + QString("]").repeated(depth) + "}";
}

struct RefusedJson {
    const char* name;
    QString json;
    const char* reason;  // a word the error names
    // Prints only the case name, so test output does not dump the long JSON.
    friend void PrintTo(const RefusedJson& refused, std::ostream* out) { *out << refused.name; }
};

class RefusedDocuments : public KorvaneCloudTest, public ::testing::WithParamInterface<RefusedJson> {};

// Each refused input must end with exit code 1, not a crash. The error must name the reason, and
// `get` must then fail because nothing was stored.
TEST_P(RefusedDocuments, FailClearlyAndWriteNothing) {
    ToolRun set = run({"documents", "set", "players/p1", GetParam().json});
    EXPECT_FALSE(set.crashed);
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_TRUE(set.err.contains(GetParam().reason)) << set.err.toStdString();
    EXPECT_NE(run({"documents", "get", "players/p1"}).exitCode, 0) << "nothing was stored";
}

// 9223372036854775808 is one past the largest signed 64-bit integer, and -9223372036854775809 is
// one below the smallest. 128 nested lists are refused while 127 (kept in the last test) are
// stored. 60000 levels checks that very deep input is refused as too deep and does not crash the
// tool.
INSTANTIATE_TEST_SUITE_P(
    Input, RefusedDocuments,
    ::testing::Values(RefusedJson{"JustAbove64Bits", R"({"n": 9223372036854775808})", "64-bit"},
                      RefusedJson{"AboveUnsigned64Bits", R"({"n": 18446744073709551616})", "64-bit"},
                      RefusedJson{"JustBelow64Bits", R"({"n": [-9223372036854775809]})", "64-bit"},
                      RefusedJson{"RealOutOfRange", R"({"x": 1e400})", "range"},
                      RefusedJson{"OneLevelTooDeep", nestedDocument(128), "deep"},
                      // Close to the longest argument the system passes on.
                      RefusedJson{"SixtyThousandLevels", nestedDocument(60000), "deep"},
                      RefusedJson{"NotJson", R"({"n": )", "JSON"},
                      RefusedJson{"EmptyFieldName", R"({"n": 1, "": 2})", "empty field names are refused"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KorvaneCloudTest, KeepsTheWholeSixtyFourBitRangeAndTheDeepestStorableDocument) {
    // The exact signed 64-bit extremes must be kept as whole numbers. 1e300 is a real within
    // range, unlike the refused 1e400.
    ASSERT_EQ(run({"documents", "set", "players/p1",
                   R"({"max": 9223372036854775807, "min": -9223372036854775808, "big": 1e300})"})
                  .exitCode,
              0);
    ToolRun read = run({"documents", "get", "players/p1"});
    EXPECT_TRUE(read.out.contains("\"max\": 9223372036854775807")) << read.out.toStdString();
    EXPECT_TRUE(read.out.contains("\"min\": -9223372036854775808")) << read.out.toStdString();

    ToolRun deep = run({"documents", "set", "players/p2", nestedDocument(127)});
    EXPECT_EQ(deep.exitCode, 0) << deep.err.toStdString();
    EXPECT_EQ(run({"documents", "get", "players/p2"}).exitCode, 0);
}
