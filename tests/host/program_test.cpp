// Runs the real program, copied with its libraries into a scratch folder, against the stand-in module.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Exit code and merged stdout and stderr of one run; exitCode stays -1 when the process did not
// exit normally.
struct ProgramRun {
    int exitCode = -1;
    QString output;
};

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The program and the two libraries it needs are copied side by side into the scratch
        // folder, so the run finds them next to the program.
        for (const char* file : {KORVANE_PATH, ENGINE_LIBRARY_PATH, WIN32_LIBRARY_PATH}) {
            ASSERT_TRUE(QFile::copy(file, m_dir.filePath(QFileInfo(file).fileName())));
        }
        // The copy gets the built program's permissions so it can be executed.
        QFile::setPermissions(m_dir.filePath("korvane"), QFile::permissions(KORVANE_PATH));
        // data/ is where installModule puts app.so; tests that never call installModule leave it
        // empty to stand for a missing module.
        QDir(m_dir.path()).mkpath("data");
    }

    void installModule(const QString& from) { ASSERT_TRUE(QFile::copy(from, m_dir.filePath("data/app.so"))); }

    // Every run sets TORVEL_FAKE_MODULE_CLOSE so the module prints its report once visible and
    // closes the window, which lets the program exit by itself. Without Xvfb the offscreen
    // platform is used. With it the program runs through xvfb-run -a on the xcb platform, and the
    // program path becomes xvfb-run's first argument.
    ProgramRun run(const QStringList& arguments = {}, bool underXvfb = false) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TORVEL_FAKE_MODULE_CLOSE", "1");
        env.remove("TORVEL_FAKE_MODULE_REFUSE");
        QString program = m_dir.filePath("korvane");
        QStringList args = arguments;
        if (underXvfb) {
            env.insert("QT_QPA_PLATFORM", "xcb");
            args.prepend(program);
            args.prepend("-a");
            program = XVFB_RUN_PATH;
        } else {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        // A run that is still going after 30 seconds fails this check.
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAll())};
    }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(ProgramTest, ShowsTheWindowAndExitsZeroWhenItIsClosed) {
    installModule(FAKE_MODULE_PATH);
    ProgramRun result = run({"one two", "three"});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("visible title=Torvel geometry=10,10,1280,720"))
        << result.output.toStdString();
}

// Sound, push messages and the network's client bring large libraries; they load with the first sound,
// message or use of the shared backend, never before the window shows on the embedded backend. The libraries
// beside the program are there as in an installation.
TEST_F(ProgramTest, ShowsTheWindowBeforeLoadingTheSoundPushAndNetworkLibraries) {
    installModule(FAKE_MODULE_PATH);
    for (const char* file :
         {DESKTOP_AUDIO_LIBRARY_PATH, PUSH_RELAY_LIBRARY_PATH, NETWORK_CLIENT_LIBRARY_PATH, RPC_LIBRARY_PATH})
        ASSERT_TRUE(QFile::copy(file, m_dir.filePath(QFileInfo(file).fileName())));
    ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // The module appends one space and name for each watched library it finds mapped. The line
    // ending right after the colon means none of them was loaded while the window was visible.
    EXPECT_TRUE(result.output.contains("loaded while visible:\n")) << result.output.toStdString();
}

TEST_F(ProgramTest, ExitsOneWithoutAWindowWhenTheModuleIsMissing) {
    ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.output.contains("visible"));
    // With no module installed the program must exit 1 before any window is reported, naming the
    // module as missing.
    EXPECT_TRUE(result.output.contains("missing")) << result.output.toStdString();
}

TEST_F(ProgramTest, ExitsOneWithoutAWindowWhenTheModuleIsBroken) {
    QFile broken(m_dir.filePath("data/app.so"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A file that exists at the module's place but cannot be loaded as a library.
    broken.write("not a library");
    broken.close();
    ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.output.contains("visible"));
}

TEST_F(ProgramTest, RunsUnderARealDisplayServer) {
    // Skipped when XVFB_RUN_PATH is empty.
    if (QString(XVFB_RUN_PATH).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    installModule(FAKE_MODULE_PATH);
    ProgramRun result = run({}, true);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("visible title=Torvel")) << result.output.toStdString();
}
