// Two of the program's screens on a gym network's shared server against the same screens on the embedded
// backend holding the same network: 7 gyms, a coach of 300 players in each (2,100 players) with their
// programs, training days, diet and supplement plans, written into a scratch embedded backend and, as the
// PostgreSQL superuser, into a project database of its own on a throwaway PostgreSQL server (scripts/bench
// starts it with scripts/pg-test-cluster and stops it afterwards, whatever happens; the database is dropped
// at the end), in front of which the gym network's server (`korvane-cloud serve`) runs, set up as the
// operator sets it up. The shared copies of the program speak to that server only, as every desktop does.
//
// Each screen runs in a copy of the real program of its own (one per backend and user: a child process of
// this one, started with --screen), signed in through the authentication plug-in as its user: the first
// gym's coach, or the super administrator. On the server, the administrator is the one `server init` made,
// and the coach's account is made as the screens make it (the administrator makes the gym's owner, the owner
// his coach). The copies stay open across rounds and take turns, so that the
// rounds of the two backends interleave and each copy's caches are as warm as a user's.
//
// Prints "figure NAME VALUE UNIT" and "ratio NAME X" (medians of the rounds after one warming round each):
//   coach_home_screen_embedded_ms / _shared_ms     the coach's home tab, from its making until each of its
//                                                  four cards shows its counts (his 300 players, programs,
//                                                  diets, supplements)
//   players_directory_screen_embedded_ms / _shared_ms
//                                                  the administrator's players directory, from its opening
//                                                  until it was scrolled, page by page through its own
//                                                  paging, to its last player, at 800x600
//   coach_home_screen_shared_vs_embedded           the shared figure against the embedded one
//   players_directory_screen_shared_vs_embedded    likewise
//   players_directory_screen_embedded_slowest_page_ms / _shared_slowest_page_ms
//                                                  the slowest page of that scroll (from the scroll that
//                                                  asks for it to its cards drawn)
//
//   shared_screens_bench <superuser conninfo file> [--rounds N]

#include <sys/types.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/screens/admin/players_directory_screen.h"
#include "app/screens/coach/coach_tabs.h"
#include "bench/bench_output.h"
#include "bench/screens/coach_home_timing.h"
#include "bench/screens/directory_scroll.h"
#include "bench/shared_load/load_network.h"
#include "bench/shared_load/server_seed.h"
#include "bench/store/server_desktop.h"
#include "platform/cloud/backend/embedded_backend.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/settings/installation_settings.h"
#include "platform/toolkit/navigator.h"
#include "tools/screens/event_wait.h"
#include "tools/screens/scratch_app.h"
#include "tools/screens/seed.h"
#include "tools/server_process/torvel_server_process.h"

namespace {

using bench::figure;
using bench::median;
using bench::ratio;

using platform::cloud::PgConnection;
using platform::cloud::PgParameters;
using torvel::screens::ScratchApp;
using torvel::serverprocess::TorvelServerOptions;
using torvel::serverprocess::TorvelServerProcess;

constexpr loadbench::NetworkSize kNetwork{.gyms = 7, .coachesPerGym = 1, .playersPerCoach = 300};
constexpr int kPlayers = kNetwork.gyms * kNetwork.coachesPerGym * kNetwork.playersPerCoach;
// The owner of the coach's gym on the server, who makes the coach's account there.
constexpr const char* kOwner = "screens-owner@gyms.example";
// The server's own pool, as `korvane-cloud serve` sizes it when the operator names no size.
constexpr std::size_t kPoolSize = 16;

void say(const QString& line) {
    std::fprintf(stderr, "shared_screens_bench: %s\n", qPrintable(line));
    std::fflush(stderr);
}

[[noreturn]] void fail(const QString& what) {
    say(what);
    std::exit(1);
}

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.contains(QLatin1String("propagateSizeHints")))
        return;
    say(QStringLiteral("(%1)").arg(message));
}

void waitOrFail(const std::function<bool()>& condition, int milliseconds, const char* what) {
    if (!torvel::screens::waitFor(condition, milliseconds))
        fail(QStringLiteral("never happened: %1").arg(QString::fromLatin1(what)));
}

// ---------------------------------------------------------------------------------------------------------
// One copy of the program: a child process showing one screen, round after round, as its parent asks.

// Pops the screen on top as a user leaving it would, and lets it go before the next round.
void leave(ScratchApp& app, QWidget* screen) {
    if (!torvel::screens::leaveScreen(app.navigator(), screen))
        fail(QStringLiteral("a screen outlived its pop"));
}

// The coach's home tab, from its making until every card has its counts, in milliseconds.
double coachHomeOnce(ScratchApp& app, const QString& coachUid) {
    QElapsedTimer clock;
    clock.start();
    auto* home = torvel::screens::openCountedCoachHome(app.navigator(), coachUid);
    if (home == nullptr)
        fail(QStringLiteral("never happened: the coach's home counts"));
    const double elapsed = clock.nsecsElapsed() / 1e6;
    if (home->countsOf(QStringLiteral("playersCard"))->total != kNetwork.playersPerCoach ||
        home->countsOf(QStringLiteral("programsCard"))->total != kNetwork.playersPerCoach)
        fail(QStringLiteral("the coach's home counts %1 players, %2 programs")
                 .arg(home->countsOf(QStringLiteral("playersCard"))->total)
                 .arg(home->countsOf(QStringLiteral("programsCard"))->total));
    leave(app, home);
    return elapsed;
}

// The players directory, from its opening until it was scrolled to its last player as a user scrolls it
// (to the bottom, which asks for the next page, again and again), and its slowest page, in milliseconds.
std::pair<double, double> directoryOnce(ScratchApp& app) {
    QElapsedTimer clock;
    clock.start();
    auto* screen = new torvel::PlayersListScreen(QString(), QStringLiteral("Players"));
    app.navigator().push(screen);
    app.navigator().finishTransitions();
    waitOrFail([&] { return !screen->pager().isLoading() && !screen->shownPlayers().isEmpty(); }, 30000,
               "the first page of players");
    const auto pages = torvel::screens::scrollDirectoryToEnd(screen);
    if (!pages || pages->empty())
        fail(QStringLiteral("a page of players never came"));
    const double elapsed = clock.nsecsElapsed() / 1e6;
    if (screen->shownPlayers().size() != kPlayers)
        fail(QStringLiteral("the directory shows %1 players").arg(screen->shownPlayers().size()));
    leave(app, screen);
    return {elapsed, *std::max_element(pages->begin(), pages->end())};
}

struct ScreenArguments {
    QString backend;  // "embedded" or "shared"
    QString screen;   // "coach" or "directory"
    QString folder;
    QString email;
    QString coachUid;
    // The network's server, for "shared": what a desktop's settings name.
    QString host;
    QString port;
    QString caFile;
};

// Answers one line per round asked for on standard input ("round"): its milliseconds and, for the
// directory, its slowest page's; ends at "quit" or the end of its input.
int screenMain(int argc, char** argv, const ScreenArguments& arguments) {
    ScratchApp::redirectUserFolders(arguments.folder);
    if (qEnvironmentVariableIsEmpty("TORVEL_SCREENS_VERBOSE"))
        qInstallMessageHandler(quietMessages);
    QApplication application(argc, argv);
    ScratchApp app(arguments.folder, QStringLiteral(TORVEL_SOURCE_ASSETS));
    if (arguments.backend == QLatin1String("shared")) {
        app.setSetting(QStringLiteral("backend.kind"), QStringLiteral("shared"));
        app.setSetting(QStringLiteral("backend.host"), arguments.host);
        app.setSetting(QStringLiteral("backend.port"), arguments.port);
        app.setSetting(QStringLiteral("backend.caFile"), arguments.caFile);
    }
    if (const QString error = app.open(); !error.isEmpty())
        fail(QStringLiteral("cannot start: ") + error);
    if (app.backend().isShared() != (arguments.backend == QLatin1String("shared")))
        fail(QStringLiteral("the program did not open the %1 backend").arg(arguments.backend));
    app.navigator().resize(800, 600);
    try {
        torvel::screens::await(cloud::Auth::instance().signIn(
                                   arguments.email, QString::fromLatin1(torvel::screens::kSeedPassword)),
                               "signing in");
    } catch (const std::exception& error) {
        fail(
            QStringLiteral("cannot sign in as %1: %2").arg(arguments.email, QString::fromUtf8(error.what())));
    }
    // The screens are pushed over the home they open from, and popped back to it.
    app.navigator().pushAndRemoveAll(new QWidget);
    torvel::screens::settle(&app.navigator());
    std::printf("ready\n");
    std::fflush(stdout);
    std::string command;
    while (std::getline(std::cin, command) && command == "round") {
        const auto [elapsed, slowestPage] = arguments.screen == QLatin1String("coach")
                                                ? std::pair{coachHomeOnce(app, arguments.coachUid), 0.0}
                                                : directoryOnce(app);
        std::printf("%.3f %.3f\n", elapsed, slowestPage);
        std::fflush(stdout);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The parent: the network on both backends, then the copies of the program taking turns.

// A copy of the program showing one screen on one backend.
class Copy {
  public:
    Copy(const QString& program, const QStringList& arguments) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        if (readLine() != QLatin1String("ready"))
            fail(QStringLiteral("a copy of the program did not start: %1")
                     .arg(arguments.join(QLatin1Char(' '))));
    }
    ~Copy() {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // The round's time and its slowest page's, in milliseconds.
    std::pair<double, double> round() {
        m_process.write("round\n");
        const QStringList said = readLine().split(QLatin1Char(' '));
        bool timed = false;
        bool paged = false;
        const double elapsed = said.value(0).toDouble(&timed);
        const double slowestPage = said.value(1).toDouble(&paged);
        if (said.size() != 2 || !timed || !paged)
            fail(QStringLiteral("a copy of the program failed its round"));
        return {elapsed, slowestPage};
    }

  private:
    QString readLine() {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(180000))
                return QString();
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
};

// Where the copies of the program find the network, and whom they sign in as.
struct Seeded {
    QString embeddedFolder;
    QString sharedFolder;
    QString coachEmail;
    QString coachUid;
};

// The coach's account on the server, made as the screens make it, then given the uid the embedded backend
// gave him, so that one network's documents serve both backends.
void makeServerCoach(const TorvelServerProcess& server, PgConnection& superuser,
                     const loadbench::Coach& coach, const QString& scratch) {
    const std::string password = torvel::screens::kSeedPassword;
    bench::ServerDesktop maker(server, QDir(scratch).filePath(QStringLiteral("maker")));
    maker.signIn(ScratchApp::kSuperAdmin, password);
    maker.makeAccount(kOwner, password, coach.tenantId);
    maker.signOut();
    maker.signIn(kOwner, password);
    maker.makeAccount(coach.email, password);
    maker.signOut();
    superuser.exec("UPDATE public.app_users SET uid = $2 WHERE email_key = lower($1)",
                   {coach.email, coach.uid});
}

// The network into the embedded backend's folder (with the administrator's and the coach's accounts) and
// into the server's project database (with the coach's account under the same uid; the administrator is
// the server's).
Seeded seed(const TorvelServerProcess& server, PgConnection& superuser, const QString& scratch) {
    Seeded made;
    made.embeddedFolder = QDir(scratch).filePath(QStringLiteral("embedded"));
    made.sharedFolder = QDir(scratch).filePath(QStringLiteral("shared"));
    QDir().mkpath(made.embeddedFolder);
    QDir().mkpath(made.sharedFolder);
    auto settings = platform::InstallationSettings::load(QString(), QString(), nullptr);
    if (!settings)
        fail(QStringLiteral("the installation settings cannot be read"));
    auto backend = platform::cloud::EmbeddedBackend::openAt(
        QDir(made.embeddedFolder).filePath(QStringLiteral("data")), *settings);
    if (!backend->isOpen())
        fail(backend->openError());

    loadbench::Network network(kNetwork);
    const std::string password = torvel::screens::kSeedPassword;
    const QString instance = QStringLiteral("SeedAccounts");
    backend->accounts().createUser(QString::fromLatin1(ScratchApp::kSuperAdmin),
                                   QString::fromStdString(password), instance);
    loadbench::Coach& coach = network.coaches.front();
    made.coachEmail = QString::fromStdString(coach.email);
    made.coachUid =
        backend->accounts().createUser(made.coachEmail, QString::fromStdString(password), instance);
    backend->accounts().deleteInstance(instance);
    coach.uid = made.coachUid.toStdString();

    QElapsedTimer clock;
    clock.start();
    const auto documents = loadbench::seedBoth(network, superuser, backend->documents());
    makeServerCoach(server, superuser, coach, scratch);
    say(QStringLiteral("seeded %1 documents on each backend in %2 ms").arg(documents).arg(clock.elapsed()));
    return made;
}

// Medians of a screen's rounds: [0] on the embedded backend, [1] on the shared one.
struct Medians {
    double time[2] = {0, 0};
    double slowestPage[2] = {0, 0};
};

// The screen's rounds on both backends, taking turns, after one warming round each.
Medians compare(const QString& program, const QStringList& embeddedArguments,
                const QStringList& sharedArguments, int rounds) {
    Copy copies[2] = {Copy(program, embeddedArguments), Copy(program, sharedArguments)};
    for (Copy& copy : copies)
        copy.round();
    std::vector<double> times[2];
    std::vector<double> pages[2];
    for (int round = 0; round < rounds; ++round) {
        for (int backend = 0; backend < 2; ++backend) {
            const auto [elapsed, slowestPage] = copies[backend].round();
            times[backend].push_back(elapsed);
            pages[backend].push_back(slowestPage);
        }
    }
    Medians medians;
    for (int backend = 0; backend < 2; ++backend) {
        medians.time[backend] = median(times[backend]);
        medians.slowestPage[backend] = median(pages[backend]);
    }
    return medians;
}

int benchMain(const QString& program, const QString& conninfoFile, int rounds) {
    std::ifstream file(conninfoFile.toStdString());
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().empty())
        fail(QStringLiteral("no server: %1 is empty or missing").arg(conninfoFile));
    const std::string database = "screens" + std::to_string(::getpid());
    const PgParameters maintenance = platform::cloud::parsePgConninfo(text.str());
    const PgParameters project = platform::cloud::withPgParameter(maintenance, "dbname", database);
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/torvel-shared-screens-bench-XXXXXX"));
    if (!scratch.isValid())
        fail(QStringLiteral("cannot make a scratch folder"));
    try {
        TorvelServerOptions options;
        options.poolSize = kPoolSize;
        options.settings = {{"superAdminEmail", ScratchApp::kSuperAdmin}};
        auto server = std::make_unique<TorvelServerProcess>(maintenance, database, ScratchApp::kSuperAdmin,
                                                            torvel::screens::kSeedPassword, options);
        auto superuser = PgConnection::connect(project);
        const Seeded seeded = seed(*server, *superuser, scratch.path());
        superuser.reset();

        const QString base = QStringLiteral("--screen");
        const auto where = server->address();
        auto arguments = [&](const QString& backend, const QString& screen, const QString& email) {
            return QStringList{
                base,
                backend,
                screen,
                backend == QLatin1String("shared") ? seeded.sharedFolder : seeded.embeddedFolder,
                email,
                seeded.coachUid,
                QString::fromStdString(where.host),
                QString::number(where.port),
                QString::fromStdString(where.caFile)};
        };
        const Medians home = compare(
            program, arguments(QStringLiteral("embedded"), QStringLiteral("coach"), seeded.coachEmail),
            arguments(QStringLiteral("shared"), QStringLiteral("coach"), seeded.coachEmail), rounds);
        figure("coach_home_screen_embedded_ms", home.time[0], "ms");
        figure("coach_home_screen_shared_ms", home.time[1], "ms");
        ratio("coach_home_screen_shared_vs_embedded", home.time[1] / home.time[0]);

        const QString admin = QString::fromLatin1(ScratchApp::kSuperAdmin);
        const Medians directory =
            compare(program, arguments(QStringLiteral("embedded"), QStringLiteral("directory"), admin),
                    arguments(QStringLiteral("shared"), QStringLiteral("directory"), admin), rounds);
        figure("players_directory_screen_embedded_ms", directory.time[0], "ms");
        figure("players_directory_screen_shared_ms", directory.time[1], "ms");
        figure("players_directory_screen_embedded_slowest_page_ms", directory.slowestPage[0], "ms");
        figure("players_directory_screen_shared_slowest_page_ms", directory.slowestPage[1], "ms");
        ratio("players_directory_screen_shared_vs_embedded", directory.time[1] / directory.time[0]);
        server.reset();
        loadbench::dropProject(maintenance, database);
    } catch (const std::exception& error) {
        loadbench::dropProjectQuietly(maintenance, database);
        fail(QString::fromUtf8(error.what()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 10 && std::string(argv[1]) == "--screen") {
        ScreenArguments arguments{QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                  QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]),
                                  QString::fromLocal8Bit(argv[6]), QString::fromLocal8Bit(argv[7]),
                                  QString::fromLocal8Bit(argv[8]), QString::fromLocal8Bit(argv[9])};
        return screenMain(argc, argv, arguments);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: shared_screens_bench <superuser conninfo file> [--rounds N]\n");
        return 64;
    }
    int rounds = 5;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    QCoreApplication application(argc, argv);
    return benchMain(QString::fromLocal8Bit(argv[0]), QString::fromLocal8Bit(argv[1]), rounds);
}
