// The coach's open dashboard hears what another process writes on the same data folder: a second copy of
// the program (a small peer that writes through the store plug-in, as the player's copy does) and the
// operator's command line.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "app/screens/coach/coach_tabs.h"
#include "platform/toolkit/localization.h"

#include "tests/app/screens/coach/coach_fixture.h"

namespace toolkit = platform::toolkit;

namespace {

class CoachTwoProcessesTest : public CoachFixture {
  protected:
    // Runs a program to its end while this process's event loop keeps turning, so the dashboard hears the
    // write as it lands; answers its exit code.
    int run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(10000)) << program.toStdString();
        const bool finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
        if (!finished) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << program.toStdString() << " did not finish";
            return -1;
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        const QByteArray errors = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
        return process.exitCode();
    }

    int peer(const QStringList& arguments) {
        QStringList all = arguments;
        all.insert(1, dataFolder());
        return run(QStringLiteral(STORE_WRITER_PEER_PATH), all);
    }

    // The operator's command line with its own settings, pointed at this test's data folder.
    int korvaneCloud(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("toolConfig")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("toolData")));
        return run(QStringLiteral(KORVANE_CLOUD_PATH), arguments, environment);
    }

    QString dataFolder() { return m_dir.filePath(QStringLiteral("data")); }

    // Clicks the bell as the coach would and answers the sheet's player names.
    QStringList namesInTheSheet() {
        auto* bell = find<QToolButton>(m_navigator.get(), "bellButton");
        EXPECT_NE(bell, nullptr);
        if (bell == nullptr)
            return {};
        bell->click();
        QStringList names;
        waitFor(
            [&] { return !m_navigator->findChildren<QLabel*>(QStringLiteral("requestPlayer")).isEmpty(); });
        for (auto* label : m_navigator->findChildren<QLabel*>(QStringLiteral("requestPlayer")))
            names << label->text();
        return names;
    }
};

TEST_F(CoachTwoProcessesTest, AHelpRequestOfAnotherCopyReachesTheBellTheSheetAndTheAlert) {
    seedCoach();
    auto* dashboard = openDashboard();
    ASSERT_EQ(peer({QStringLiteral("request"), m_uid, QStringLiteral("Sara"), QStringLiteral("Squat")}), 0);

    ASSERT_TRUE(waitFor([&] { return dashboard->pendingRequests() == 1; }, 5000));
    EXPECT_EQ(find<QLabel>(dashboard, "bellBadge")->text(), QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&] { return m_sounds.size() == 1; }, 5000)) << "the request did not sound";
    EXPECT_TRUE(m_sounds.front().endsWith(QStringLiteral("alert.wav")));
    ASSERT_TRUE(waitFor([&] { return messageText().contains(QStringLiteral("Sara")); }, 5000));
    EXPECT_TRUE(messageText().contains(QStringLiteral("Squat")));
    EXPECT_EQ(namesInTheSheet(), QStringList{QStringLiteral("Sara")});

    // A second request while the first notice stays: counted, sounded, and queued behind it.
    ASSERT_EQ(peer({QStringLiteral("request"), m_uid, QStringLiteral("Omar"), QStringLiteral("Row")}), 0);
    ASSERT_TRUE(waitFor([&] { return dashboard->pendingRequests() == 2; }, 5000));
    ASSERT_TRUE(waitFor([&] { return m_sounds.size() == 2; }, 5000));
}

TEST_F(CoachTwoProcessesTest, ANewPlayerOfAnotherCopyJoinsTheOpenPlayersList) {
    seedCoach();
    auto* dashboard = openDashboard();
    find<QToolButton>(dashboard, "navPlayers")->click();
    auto* tab = dashboard->findChild<torvel::CoachPlayersTab*>();
    ASSERT_NE(tab, nullptr);
    QTest::qWait(200);
    ASSERT_TRUE(tab->shownPlayers().isEmpty());

    ASSERT_EQ(peer({QStringLiteral("player"), m_uid, QStringLiteral("Omar")}), 0);
    ASSERT_TRUE(waitFor([&] { return tab->shownPlayers().size() == 1; }, 5000));
}

TEST_F(CoachTwoProcessesTest, ARequestWrittenWithTheCommandLineAlerts) {
    seedCoach();
    auto* dashboard = openDashboard();
    ASSERT_EQ(korvaneCloud({QStringLiteral("settings"), QStringLiteral("set"),
                            QStringLiteral("backend.dataFolder"), dataFolder()}),
              0);
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QString request =
        QStringLiteral(
            R"({"coachId": "%1", "status": "pending", "playerName": "Laila", "exerciseName": "Lunge",
                           "timestamp": {"$timestamp": "%2"}})")
            .arg(m_uid, now);
    ASSERT_EQ(korvaneCloud({QStringLiteral("documents"), QStringLiteral("set"),
                            QStringLiteral("help_requests/fromTheCommandLine"), request}),
              0);

    ASSERT_TRUE(waitFor([&] { return dashboard->pendingRequests() == 1; }, 5000));
    ASSERT_TRUE(waitFor([&] { return m_sounds.size() == 1; }, 5000)) << "the request did not sound";
    ASSERT_TRUE(waitFor([&] { return messageText().contains(QStringLiteral("Laila")); }, 5000));
}

}  // namespace
