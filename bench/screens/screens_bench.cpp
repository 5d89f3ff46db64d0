// The program's screens over a large network: 1,000 gyms and 10,000 players with their coaches, exercise
// libraries, training programs and plans, written straight into a scratch embedded backend by a child
// process (so that the seeding's own memory never counts), then the real program on the same folder.
//
// Prints one "figure NAME VALUE UNIT" line per measurement and one "ratio NAME X" line per goal
// (NAME_min for the best round, plain NAME for the median where there are rounds):
//   admin_memory_mb_vs_200   resident memory once the administrator's home has settled after signing in
//                            through the sign-in screen, against 200 MB                        (goal: < 1)
//   players_10k_vs_3s        the players directory scrolled to its end, 10,000 players, against 3 s
//                                                                                              (goal: < 1)
//   players_page_vs_50ms     the slowest page of that scroll, against 50 ms                   (goal: < 1)
//   players_scroll_frame     one frame of the directory scrolling, against one frame of a plain list view
//                            of as many text rows, same size, rounds interleaved               (goal: <= 1.5)
//   coach_home_vs_store      the coach's home tab with all its counts, for a coach of 300 players and about
//                            18,000 plans, against reading the same rows straight from the store, rounds
//                            interleaved                                                       (goal: <= 1.5)
//
//   screens_bench [--rounds N] [--keep FOLDER] [--only admin|directory|coach]
//
// --keep seeds FOLDER on the first run and uses it again on later runs; --only measures one group of
// figures (directory: the directory and its scrolling).

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/models/iso_date.h"
#include "app/models/player_model.h"
#include "app/models/supplement_model.h"
#include "app/models/tenant_model.h"
#include "app/models/workout_exercise.h"
#include "app/screens/admin/dashboard_screen.h"
#include "app/screens/admin/platform_stats_view.h"
#include "app/screens/admin/players_directory_screen.h"
#include "app/screens/coach/coach_tabs.h"
#include "app/screens/common/login_screen.h"
#include "app/utils/kit/expandable_cards.h"
#include "bench/bench_output.h"
#include "bench/screens/coach_home_timing.h"
#include "bench/screens/directory_scroll.h"
#include "platform/cloud/backend/embedded_backend.h"
#include "platform/settings/installation_settings.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/navigator.h"
#include "tools/screens/event_wait.h"
#include "tools/screens/pictures.h"
#include "tools/screens/scratch_app.h"
#include "tools/screens/seed.h"

namespace {

using bench::figure;
using bench::median;
using bench::ratio;

using platform::engine::EncodableList;
using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
using torvel::screens::ScratchApp;

constexpr int kGyms = 1000;
constexpr int kPlayersPerGym = 10;
// There are 10,000 players in all. The directory scroll, the pager and the statistics' player
// figure each check for exactly this many.
constexpr int kPlayers = kGyms * kPlayersPerGym;
// The third coach of each gym (c == 2) is written inactive and gets no exercises and no players.
// He still counts among the 3,001 coaches that the statistics must show.
constexpr int kCoachesPerGym = 3;
// Only active coaches get exercises: 2 per gym × 9 = 18 per gym.
constexpr int kExercisesPerCoach = 9;
constexpr int kPortraits = 12;
constexpr int kLogos = 8;
// Writes are committed in batches of this many documents, so no single commit holds the whole
// network.
constexpr int kBatch = 450;
constexpr int kFrames = 60;
// Each timed scroll frame moves 37 pixels further down, so 60 frames cover 2,220 pixels.
constexpr int kFrameStep = 37;
// A busy coach: the players of the first gyms, and many plans of his own beside theirs.
constexpr char kBusyCoach[] = "busyCoach";
constexpr int kBusyCoachGyms = 30;
// The busy coach has programs, diets and supplements for 5,850 former players each, 17,550 in all.
// His 300 players add 300 programs, 150 diets and 92 supplements, making 18,092 rows.
constexpr int kBusyPlansEach = 5850;

// Every line goes to the standard error and is flushed at once, so it stays apart from the figures
// printed on the standard output.
void say(const QString& line) {
    std::fprintf(stderr, "screens_bench: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// Exits with status 1. In the seeding child, that status is what makes the parent's
// QProcess::execute call end the run with "seeding failed".
[[noreturn]] void fail(const QString& what) {
    say(what);
    std::exit(1);
}

// The smallest of `values`, which must not be empty; every caller measures at least one round.
double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// Resident memory of this process in megabytes, as the kernel counts it.
double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The VmRSS line holds kilobytes, as in "VmRSS:   204800 kB", which gives 200 MB. The
        // function answers -1 when the file cannot be read or has no such line.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Drops debug and info messages and any message about propagateSizeHints. Warnings and worse go
// out through say(), in parentheses. The handler is installed only when TORVEL_SCREENS_VERBOSE is
// unset.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.contains(QLatin1String("propagateSizeHints")))
        return;
    say(QStringLiteral("(%1)").arg(message));
}

// ---------------------------------------------------------------------------------------------------------
// The network, written by the child process.

EncodableValue text(const QString& value) {
    // QString::toStdString gives UTF-8, so the non-Latin names and notes reach the store
    // unchanged.
    return EncodableValue(value.toStdString());
}

// Writes the whole network into an embedded backend. write() queues documents and flush() commits
// them kBatch at a time. Pictures go straight to the backend's file store, and ids come from a
// fixed-seed generator. run() writes everything, and written() then tells how many documents were
// committed.
class Seeder {
  public:
    explicit Seeder(platform::cloud::EmbeddedBackend& backend) : m_backend(backend) {}

    // Pictures come first, since gyms and players hold the download addresses they answer. Then,
    // gym by gym, come the tenant record, its coaches and their exercises, and its players. Each
    // player gets a two-day program and some get diets and supplements. The busy coach follows gym
    // 0, and a last flush commits whatever is still queued.
    void run() {
        using torvel::screens::gymLogoPng;
        using torvel::screens::portraitPng;
        const QList<QColor> colors{QColor(0xD8, 0x43, 0x15), QColor(0x15, 0x65, 0xC0),
                                   QColor(0x6A, 0x1B, 0x9A), QColor(0x2E, 0x7D, 0x32),
                                   QColor(0x00, 0x89, 0x7B), QColor(0xAD, 0x14, 0x57)};
        // Twelve portraits are shared by every third player, chosen by (g + i) % 12.
        QStringList portraits;
        for (int i = 0; i < kPortraits; ++i)
            portraits << store(QStringLiteral("players_profiles/portrait%1.png").arg(i),
                               portraitPng(name(i, i), colors[i % colors.size()]));
        QStringList logos;
        for (int i = 0; i < kLogos; ++i)
            logos << store(QStringLiteral("gym_logos/logo%1.png").arg(i),
                           gymLogoPng(QStringLiteral("G%1").arg(i), colors[i % colors.size()],
                                      QColor(0xFF, 0xC1, 0x07)));

        const QDateTime now = platform::toolkit::Clock::now();
        const QStringList branchNames{QStringLiteral("الكرادة"), QStringLiteral("المنصور"),
                                      QStringLiteral("Zayouna"), QStringLiteral("Erbil Center")};
        const QStringList goals{QStringLiteral("تضخيم (Bulking)"), QStringLiteral("تنشيف (Cutting)"),
                                QStringLiteral("لياقة (Fitness)")};
        for (int g = 0; g < kGyms; ++g) {
            torvel::models::TenantModel gym;
            gym.id = newId();
            gym.ownerName = name(g, 0);
            gym.email = QStringLiteral("owner%1@gyms.example").arg(g);
            gym.phone = QStringLiteral("0770 %1 %2").arg(100 + g % 900).arg(1000 + g);
            gym.brandName = g % 2 == 0 ? QStringLiteral("Iron House %1").arg(g)
                                       : QStringLiteral("نادي الأبطال %1").arg(g);
            gym.type = g % 10 == 9 ? QStringLiteral("trainer") : QStringLiteral("gym");
            // Each gym has 1 to 3 branches: gym 0 has one, gym 1 two, gym 2 three, and gym 3 one
            // again.
            gym.branches = branchNames.mid(0, 1 + g % 3);
            gym.createdAt = now.addSecs(-3600LL * (g + 1));
            // Gyms 4, 13, 22 and so on (g % 9 == 4) are inactive, about one in nine.
            gym.isActive = g % 9 != 4;
            gym.canSendMessages = g % 2 == 0;
            gym.hasWorkouts = true;
            gym.hasDiets = true;
            gym.hasSupplements = g % 4 != 3;
            gym.maxWorkouts = 120;
            gym.maxDiets = 80;
            gym.maxSupplements = 60;
            const QColor primary = colors[g % colors.size()];
            // The colour is written as ARGB: "0x" and 8 hex digits. QColor(0xD8, 0x43, 0x15)
            // becomes "0xffd84315".
            gym.primaryColor = QStringLiteral("0x%1").arg(primary.rgba(), 8, 16, QLatin1Char('0'));
            gym.cardColor = QStringLiteral("0xffffffff");
            gym.backgroundColor = QStringLiteral("0xfffff3e0");
            gym.textColor = QStringLiteral("0xff212121");
            gym.subTextColor = QStringLiteral("0xff757575");
            gym.allowedCrmBranches = {QStringLiteral("All")};
            // Only even gyms have a logo, cycling through the 8 stored logos every 16 gyms.
            if (g % 2 == 0)
                gym.logoUrl = logos[(g / 2) % kLogos];
            EncodableMap tenant = gym.toMap();
            // The used counts match what the loop below writes for each gym. That is 10 programs
            // and 5 diets for the even players. Where the gym has supplements, it is also 4
            // supplements, for players 0, 3, 6 and 9.
            tenant[EncodableValue("usedWorkouts")] = EncodableValue(std::int64_t{kPlayersPerGym});
            tenant[EncodableValue("usedDiets")] = EncodableValue(std::int64_t{kPlayersPerGym / 2});
            tenant[EncodableValue("usedSupplements")] =
                EncodableValue(std::int64_t{gym.hasSupplements ? (kPlayersPerGym + 2) / 3 : 0});
            write("tenants/" + gym.id.toStdString(), std::move(tenant));

            QStringList coaches;
            for (int c = 0; c < kCoachesPerGym; ++c) {
                const QString id = newId();
                const bool active = c != 2;
                write("users/" + id.toStdString(),
                      {{"name", text(name(g, c + 1))},
                       {"email", text(QStringLiteral("coach%1.%2@gyms.example").arg(g).arg(c))},
                       {"phone", text(QStringLiteral("0771 555 %1").arg(1000 + c))},
                       {"role", EncodableValue("coach")},
                       {"tenantId", text(gym.id)},
                       {"branch", text(gym.branches.value(c % gym.branches.size()))},
                       {"createdAt", text(torvel::models::toIsoText(gym.createdAt.addDays(3 + c * 11)))},
                       {"isActive", EncodableValue(active)},
                       {"canManageWorkouts", EncodableValue(true)},
                       {"canManageDiets", EncodableValue(true)},
                       {"canManageSupplements", EncodableValue(gym.hasSupplements)},
                       {"isAcceptingHelpRequests", EncodableValue(true)}});
                // The inactive coach is left out of `coaches`, so no player is given to him.
                if (!active)
                    continue;
                coaches << id;
                for (int e = 0; e < kExercisesPerCoach; ++e) {
                    write("exercises/" + newId().toStdString(),
                          {{"name", text(QStringLiteral("Exercise %1").arg(e))},
                           {"notes", text(QStringLiteral("ظهر مستقيم، نزول بطيء"))},
                           {"targetMuscle", EncodableValue(e % 2 == 0 ? "chest" : "back")},
                           {"videoUrl", EncodableValue(e % 3 == 0 ? "https://video.example/v" : "")},
                           {"coachId", text(id)},
                           {"tenantId", text(gym.id)},
                           {"createdAt", text(torvel::models::toIsoText(now))}});
                }
            }

            for (int i = 0; i < kPlayersPerGym; ++i) {
                torvel::models::PlayerModel player;
                player.id = newId();
                player.name = name(g, i + 5);
                player.email = QStringLiteral("player%1.%2@members.example").arg(g).arg(i);
                player.phone = QStringLiteral("07%1 %2 %3")
                                   .arg(70 + (i * 3) % 30)
                                   .arg(100 + (i * 37) % 900)
                                   .arg(1000 + g);
                player.age = 17 + (i * 7 + g) % 30;
                player.weight = 58 + (i * 13) % 45 + (i % 2) * 0.5;
                player.height = 158 + (i * 11) % 35;
                player.goal = goals[(i + g) % goals.size()];
                player.notes =
                    i % 2 == 0 ? QStringLiteral("Prefers morning sessions; vegetarian.") : QString();
                // All players of the first 30 gyms go to the busy coach. Elsewhere, players go to
                // the two active coaches in pairs: players 0 and 1 to the first, 2 and 3 to the
                // second, 4 and 5 to the first again.
                player.coachId = g < kBusyCoachGyms ? QString::fromLatin1(kBusyCoach)
                                                    : coaches.value((i / 2) % coaches.size());
                player.tenantId = gym.id;
                // Each player joined 30 minutes before the one written just before him, and all
                // joined at least a minute ago. Gym 0 player 0 is at now − 60 s, player 1 at now −
                // 1,860 s, and gym 1 player 0 at now − 18,060 s.
                player.joinedAt = now.addSecs(-(static_cast<qint64>(g) * kPlayersPerGym + i) * 1800 - 60);
                // Player 5 of each gym is inactive.
                player.isActive = i % 7 != 5;
                if (i % 3 == 0)
                    player.profileUrl = portraits[(g + i) % kPortraits];
                write("players/" + player.id.toStdString(), player.toMap());

                const std::string playerId = player.id.toStdString();
                // The program's path is kept so that its two daily workouts go into its
                // "daily_workouts" subcollection.
                const std::string program = "programs/" + newId().toStdString();
                write(program, {{"tenantId", text(gym.id)},
                                {"coachId", text(player.coachId)},
                                {"playerId", EncodableValue(playerId)},
                                {"title", text(QStringLiteral("Push Pull Legs"))},
                                {"startDate", text(torvel::models::toIsoText(now.addDays(-(i % 9) * 7)))},
                                {"duration", EncodableValue(std::int64_t{45})},
                                {"trainingDays", EncodableValue(std::int64_t{6})},
                                {"restDays", EncodableValue(std::int64_t{1})},
                                {"isActive", EncodableValue(true)}});
                for (int day = 0; day < 2; ++day)
                    write(program + "/daily_workouts/" + newId().toStdString(), dayDocument(day));
                // Even players get a diet, 5 per gym.
                if (i % 2 == 0) {
                    write("diets/" + newId().toStdString(),
                          {{"tenantId", text(gym.id)},
                           {"coachId", text(player.coachId)},
                           {"playerId", EncodableValue(playerId)},
                           {"startDate", text(torvel::models::toIsoText(now.addDays(-(i % 4) * 12)))},
                           {"duration", EncodableValue(std::int64_t{30})},
                           {"meals", EncodableValue(EncodableList{text(QStringLiteral("breakfast")),
                                                                  text(QStringLiteral("lunch")),
                                                                  text(QStringLiteral("dinner"))})},
                           {"breakfast", text(QStringLiteral("3 بيضات مسلوقة + شوفان 50 غ + موزة"))},
                           {"lunch", text(QStringLiteral("Grilled chicken breast 200 g, rice 150 g, salad"))},
                           {"dinner", text(QStringLiteral("تونة مع خبز أسمر وسلطة"))},
                           {"notes", text(QStringLiteral("اشرب 3 لترات ماء يومياً"))}});
                }
                // Players 0, 3, 6 and 9 get supplements where the gym offers them.
                if (gym.hasSupplements && i % 3 == 0) {
                    torvel::models::SupplementModel supplement;
                    supplement.playerId = player.id;
                    supplement.coachId = player.coachId;
                    supplement.tenantId = gym.id;
                    supplement.items = {
                        {QStringLiteral("Whey Protein"), QStringLiteral("30 g"),
                         QStringLiteral("بعد التمرين")},
                        {QStringLiteral("كرياتين"), QStringLiteral("5 g"), QStringLiteral("صباحاً")}};
                    supplement.notes = QStringLiteral("Stop creatine one week before the competition.");
                    supplement.startDate = now.addDays(-(i % 6) * 8);
                    supplement.duration = 30;
                    supplement.updatedAt = supplement.startDate;
                    write("supplements/" + newId().toStdString(), supplement.toMap());
                }
            }
            // Written once, inside the loop, because the busy coach needs gym 0's id as his
            // tenant.
            if (g == 0)
                seedBusyCoach(gym.id, now);
        }
        flush();
    }

    int written() const { return m_written; }

  private:
    // The busy coach's record and his own plans (his players come from the first gyms).
    void seedBusyCoach(const QString& gymId, const QDateTime& now) {
        write(std::string("users/") + kBusyCoach, {{"name", text(QStringLiteral("كابتن مشغول"))},
                                                   {"email", EncodableValue("busy.coach@gyms.example")},
                                                   {"role", EncodableValue("coach")},
                                                   {"tenantId", text(gymId)},
                                                   {"isActive", EncodableValue(true)}});
        // His plans belong to "former0" through "former5849", ids that no written player has.
        for (int n = 0; n < kBusyPlansEach; ++n) {
            // Start dates are spread over the last 90 days (supplements over the last 70), so the
            // plans do not all fall on one day.
            const QString start = torvel::models::toIsoText(now.addDays(-(n % 90)));
            write("programs/" + newId().toStdString(), {{"tenantId", text(gymId)},
                                                        {"coachId", EncodableValue(kBusyCoach)},
                                                        {"playerId", text(QStringLiteral("former%1").arg(n))},
                                                        {"title", text(QStringLiteral("Push Pull Legs"))},
                                                        {"startDate", text(start)},
                                                        {"duration", EncodableValue(std::int64_t{45})},
                                                        {"trainingDays", EncodableValue(std::int64_t{6})},
                                                        {"restDays", EncodableValue(std::int64_t{1})},
                                                        {"isActive", EncodableValue(true)}});
            write("diets/" + newId().toStdString(),
                  {{"tenantId", text(gymId)},
                   {"coachId", EncodableValue(kBusyCoach)},
                   {"playerId", text(QStringLiteral("former%1").arg(n))},
                   {"startDate", text(start)},
                   {"duration", EncodableValue(std::int64_t{30})},
                   {"meals", EncodableValue(EncodableList{text(QStringLiteral("breakfast")),
                                                          text(QStringLiteral("lunch")),
                                                          text(QStringLiteral("dinner"))})},
                   {"breakfast", text(QStringLiteral("3 بيضات مسلوقة + شوفان 50 غ + موزة"))},
                   {"lunch", text(QStringLiteral("Grilled chicken breast 200 g, rice 150 g, salad"))},
                   {"dinner", text(QStringLiteral("تونة مع خبز أسمر وسلطة"))},
                   {"notes", text(QStringLiteral("اشرب 3 لترات ماء يومياً"))}});
            torvel::models::SupplementModel supplement;
            supplement.playerId = QStringLiteral("former%1").arg(n);
            supplement.coachId = QString::fromLatin1(kBusyCoach);
            supplement.tenantId = gymId;
            supplement.items = {
                {QStringLiteral("Whey Protein"), QStringLiteral("30 g"), QStringLiteral("بعد التمرين")},
                {QStringLiteral("كرياتين"), QStringLiteral("5 g"), QStringLiteral("صباحاً")}};
            supplement.notes = QStringLiteral("Stop creatine one week before the competition.");
            supplement.startDate = now.addDays(-(n % 70));
            supplement.duration = 30;
            supplement.updatedAt = supplement.startDate;
            write("supplements/" + newId().toStdString(), supplement.toMap());
        }
    }

    // A name built from (n, k) alone, so the same arguments always give the same name. For
    // example, name(0, 1) pairs first[1] with last[1].
    static QString name(int n, int k) {
        static const QStringList first{QStringLiteral("أحمد"), QStringLiteral("Lina"), QStringLiteral("علي"),
                                       QStringLiteral("Omar"), QStringLiteral("مريم"), QStringLiteral("Sara"),
                                       QStringLiteral("حسين"), QStringLiteral("Karim")};
        static const QStringList last{QStringLiteral("العبيدي"), QStringLiteral("Haddad"),
                                      QStringLiteral("الجبوري"), QStringLiteral("Khalil"),
                                      QStringLiteral("التميمي"), QStringLiteral("Mansour")};
        return first[(n + k) % first.size()] + QLatin1Char(' ') + last[(n * 3 + k) % last.size()];
    }

    // Draws 20 characters from 62 with the fixed-seed generator, so two seedings make the same ids
    // in the same order.
    QString newId() {
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QString id(20, QLatin1Char('A'));
        for (QChar& c : id)
            c = QLatin1Char(letters[m_random() % 62]);
        return id;
    }

    // Builds the day's three exercises: Bench Press as a pyramid, a second one named differently,
    // and a third normal one. dayIndex counts from 1.
    static EncodableMap dayDocument(int index) {
        EncodableList exercises;
        for (int n = 1; n <= 3; ++n) {
            torvel::models::WorkoutExercise exercise;
            exercise.exerciseName = n == 2 ? QStringLiteral("تجميع بالدمبل") : QStringLiteral("Bench Press");
            exercise.exerciseId = QStringLiteral("ex-%1").arg(n);
            exercise.repsPerSet = {QStringLiteral("12"), QStringLiteral("10"), QStringLiteral("8")};
            exercise.type = n == 1 ? QStringLiteral("pyramid") : QStringLiteral("normal");
            exercises.push_back(EncodableValue(exercise.toMap()));
        }
        return {
            {"title", text(index == 0 ? QStringLiteral("صدر وترايسبس") : QStringLiteral("Back & Biceps"))},
            {"dayIndex", EncodableValue(std::int64_t(index + 1))},
            {"exercises", EncodableValue(exercises)}};
    }

    // Puts the PNG in the file store and answers its download address, which the documents then
    // hold.
    QString store(const QString& path, const QByteArray& png) {
        m_backend.files().putBytes(path, png, QStringLiteral("image/png"));
        return m_backend.files().downloadAddress(path);
    }

    // Queues the write and commits as soon as 450 writes are queued.
    void write(std::string path, EncodableMap data) {
        m_writes.push_back(platform::cloud::Write::set(std::move(path), std::move(data)));
        if (m_writes.size() >= kBatch)
            flush();
    }

    // A failed commit ends the child through fail(). m_written counts only committed writes.
    void flush() {
        if (m_writes.empty())
            return;
        if (auto committed = m_backend.documents().commit(m_writes); !committed)
            fail(QStringLiteral("seeding: ") + QString::fromStdString(committed.error().message));
        m_written += static_cast<int>(m_writes.size());
        m_writes.clear();
    }

    platform::cloud::EmbeddedBackend& m_backend;
    std::vector<platform::cloud::Write> m_writes;
    std::mt19937 m_random{20261214};
    int m_written = 0;
};

// Runs in the child. It opens the embedded backend at FOLDER/data, the folder whose presence tells
// later runs that the network is seeded. It then creates the super administrator with the seed
// password, seeds the network, and reports the count and the time.
int seedMain(const QString& scratch) {
    QElapsedTimer clock;
    clock.start();
    auto settings = platform::InstallationSettings::load(QString(), QString(), nullptr);
    if (!settings)
        fail(QStringLiteral("the installation settings cannot be read"));
    auto backend =
        platform::cloud::EmbeddedBackend::openAt(QDir(scratch).filePath(QStringLiteral("data")), *settings);
    if (!backend->isOpen())
        fail(backend->openError());
    const QString instance = QStringLiteral("SeedAccounts");
    // The account is created through the instance named "SeedAccounts", which is deleted right
    // after.
    backend->accounts().createUser(QString::fromLatin1(ScratchApp::kSuperAdmin),
                                   QString::fromLatin1(torvel::screens::kSeedPassword), instance);
    backend->accounts().deleteInstance(instance);
    Seeder seeder(*backend);
    seeder.run();
    say(QStringLiteral("seeded %1 documents in %2 ms").arg(seeder.written()).arg(clock.elapsed()));
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The program on the seeded folder.

template <typename T>
T* findOrFail(QWidget* root, const char* name) {
    auto* found = root->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        fail(QStringLiteral("no %1").arg(QString::fromLatin1(name)));
    return found;
}

// Waits up to `milliseconds` for `condition`, or ends the run naming what never happened.
void waitOrFail(const std::function<bool()>& condition, int milliseconds, const char* what) {
    if (!torvel::screens::waitFor(condition, milliseconds))
        fail(QStringLiteral("never happened: %1").arg(QString::fromLatin1(what)));
}

// Signs in through the sign-in screen and waits for the administrator's home with all its figures.
void measureMemory(ScratchApp& app) {
    auto& navigator = app.navigator();
    // Memory before signing in, to set against the figure taken after the home settles.
    figure("memory_before_sign_in_mb", residentMegabytes(), "MB");
    auto* login = new torvel::LoginScreen();
    // The sign-in screen becomes the only route.
    navigator.pushAndRemoveAll(login);
    torvel::screens::settle(&navigator);
    findOrFail<QLineEdit>(login, "emailField")->setText(QString::fromLatin1(ScratchApp::kSuperAdmin));
    findOrFail<QLineEdit>(login, "passwordField")
        ->setText(QString::fromLatin1(torvel::screens::kSeedPassword));
    QElapsedTimer clock;
    // The clock starts at the click, so admin_home_figures_ms covers signing in, the home opening
    // and every statistic arriving.
    clock.start();
    findOrFail<QPushButton>(login, "loginButton")->click();
    torvel::DashboardScreen* home = nullptr;
    waitOrFail(
        [&] {
            // The home is found by polling the navigator's current screen.
            home = qobject_cast<torvel::DashboardScreen*>(navigator.currentScreen());
            return home != nullptr;
        },
        60000, "the administrator's home");
    using Stats = torvel::PlatformStatsView;
    waitOrFail(
        [&] {
            const Stats* stats = home->statistics();
            // The figures must equal the seeded network. That means 1,000 gyms and 10,000 players.
            // It means 15,850 courses: one program per player plus the busy coach's 5,850. And it
            // means 3,001 coaches, inactive ones included.
            return stats->figure(Stats::Gyms).total() == kGyms &&
                   stats->figure(Stats::Players).total() == kPlayers &&
                   stats->figure(Stats::Courses).total() == kPlayers + kBusyPlansEach &&
                   stats->figure(Stats::Coaches).total() == kGyms * kCoachesPerGym + 1;  // the busy coach
        },
        120000, "every figure of the statistics tab");
    figure("admin_home_figures_ms", clock.elapsed(), "ms");
    torvel::screens::settle(&navigator);
    // Taken after a further settle, so the figure belongs to the settled home. For example, 150 MB
    // gives a ratio of 0.75.
    const double memory = residentMegabytes();
    figure("admin_memory_mb", memory, "MB");
    ratio("admin_memory_mb_vs_200", memory / 200.0);
}

// The directory is pushed and its transitions finished at once. It is handed back only after its
// first page has shown and 50 ms more of events have passed.
torvel::PlayersListScreen* openDirectory(ScratchApp& app) {
    auto* screen = new torvel::PlayersListScreen(QString(), QStringLiteral("Players"));
    app.navigator().push(screen);
    app.navigator().finishTransitions();
    waitOrFail([&] { return !screen->pager().isLoading() && !screen->shownPlayers().isEmpty(); }, 30000,
               "the first page of players");
    torvel::screens::pause(50);
    return screen;
}

// Scrolls the directory to its end as a user would, page after page; answers the whole time and every
// page's time (from the scroll that asks for it to its cards laid out and drawn), in milliseconds.
std::pair<double, std::vector<double>> scrollToEnd(torvel::PlayersListScreen* screen) {
    QElapsedTimer whole;
    whole.start();
    // Fails when any page takes over 30 s, then checks that all 10,000 players are shown.
    auto pages = torvel::screens::scrollDirectoryToEnd(screen);
    if (!pages)
        fail(QStringLiteral("a page of players never came"));
    const double total = whole.nsecsElapsed() / 1e6;
    if (screen->shownPlayers().size() != kPlayers)
        fail(QStringLiteral("the directory shows %1 players").arg(screen->shownPlayers().size()));
    return {total, *pages};
}

// The same pages read by the directory's pager alone, with no screen: what the store and its channel
// cost, in milliseconds.
double pagerToEnd() {
    // A pager of its own, with no screen, read from its first page to its last.
    torvel::PlayersPager pager{QString()};
    QElapsedTimer whole;
    whole.start();
    while (pager.hasMore()) {
        bool done = false;
        // Each page is awaited in a small coroutine that sets `done`. spinUntil runs the event
        // loop until then, and `running` holds the task for the whole spin.
        auto page = [&]() -> QCoro::Task<> {
            co_await pager.fetchNext();
            done = true;
        };
        auto running = page();
        torvel::screens::spinUntil(done, 30000, "a page of players");
    }
    if (pager.documents().size() != kPlayers)
        fail(QStringLiteral("the pager read %1 players").arg(pager.documents().size()));
    return whole.nsecsElapsed() / 1e6;
}

void measureDirectory(ScratchApp& app, int rounds) {
    std::vector<double> pagers;
    // The pager rounds run before the screen is opened, so the screen's rounds below follow that
    // many full reads of the store.
    for (int round = 0; round < rounds; ++round)
        pagers.push_back(pagerToEnd());
    figure("players_pager_alone_10k_ms_min", minimum(pagers), "ms");
    figure("players_pager_alone_10k_ms", median(pagers), "ms");
    auto* screen = openDirectory(app);
    std::vector<double> totals;
    std::vector<double> slowest;
    std::vector<double> pageMedians;
    for (int round = 0; round < rounds; ++round) {
        // Later rounds refresh the same screen back to its first page instead of making a new one.
        if (round > 0) {
            screen->refresh();
            waitOrFail([&] { return !screen->pager().isLoading() && !screen->shownPlayers().isEmpty(); },
                       30000, "the directory starting over");
            torvel::screens::pause(50);
        }
        auto [total, pages] = scrollToEnd(screen);
        say(QStringLiteral("directory round %1: %2 ms, %3 pages")
                .arg(round + 1)
                .arg(total)
                .arg(pages.size()));
        totals.push_back(total);
        // Each round keeps its whole time, its slowest page and its median page.
        slowest.push_back(*std::max_element(pages.begin(), pages.end()));
        pageMedians.push_back(median(pages));
    }
    figure("players_10k_ms_min", minimum(totals), "ms");
    figure("players_10k_ms", median(totals), "ms");
    figure("players_page_slowest_ms_min", minimum(slowest), "ms");
    figure("players_page_slowest_ms", median(slowest), "ms");
    figure("players_page_median_ms", median(pageMedians), "ms");
    // The goals are the whole scroll under 3 s and the slowest page under 50 ms. For example,
    // 2,400 ms gives 0.8.
    ratio("players_10k_vs_3s_min", minimum(totals) / 3000.0);
    ratio("players_10k_vs_3s", median(totals) / 3000.0);
    ratio("players_page_vs_50ms_min", minimum(slowest) / 50.0);
    ratio("players_page_vs_50ms", median(slowest) / 50.0);
}

// Draws `kFrames` frames of the list, each scrolled a little further down; answers the median frame in
// microseconds.
double scrollFrames(QListView* list, int start) {
    // The jump to `start` and its paint fall outside the timing, so the first timed frame is a
    // 37-pixel step like the rest. Each repaint() paints at once, so each frame's time includes
    // its drawing.
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(start);
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    std::vector<double> frames;
    for (int i = 1; i <= kFrames; ++i) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(start + i * kFrameStep);
        list->viewport()->repaint();
        // Microseconds per frame. With a start of 977, the frames land at 1,014 up to 3,197
        // pixels.
        frames.push_back(frame.nsecsElapsed() / 1e3);
    }
    return median(frames);
}

void measureScroll(ScratchApp& app, int rounds) {
    // Runs on the directory that measureDirectory left on top, with all its players loaded.
    auto* screen = qobject_cast<torvel::PlayersListScreen*>(app.navigator().currentScreen());
    if (screen == nullptr)
        fail(QStringLiteral("the directory is gone"));
    QListView* cards = screen->listView();
    // The reference list shows the same names, one text row each. It has the same size and
    // per-pixel scrolling as the cards, and uniform rows.
    QStringList texts;
    for (const auto& player : screen->shownPlayers())
        texts << player.name;
    QStringListModel plainModel(texts);
    QListView plain;
    plain.setModel(&plainModel);
    plain.setUniformItemSizes(true);
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.resize(cards->size());
    plain.show();
    torvel::screens::pause(100);

    std::vector<double> ratios;
    std::vector<double> cardFrames;
    std::vector<double> plainFrames;
    // At least 5 rounds, three per requested round. Each round times the cards and then the plain
    // list, and the ratio pairs the two.
    for (int round = 0; round < std::max(rounds * 3, 5); ++round) {
        // Starts move by 977 pixels a round, wrapped within the upper half of each list. max(1, …)
        // keeps the modulo off zero when a list barely scrolls. The plain list takes the card
        // start wrapped to its own half.
        const int start = (round * 977) % std::max(1, cards->verticalScrollBar()->maximum() / 2);
        const double card = scrollFrames(cards, start);
        const double reference =
            scrollFrames(&plain, start % std::max(1, plain.verticalScrollBar()->maximum() / 2));
        cardFrames.push_back(card);
        plainFrames.push_back(reference);
        ratios.push_back(card / reference);
    }
    figure("players_scroll_frame_us", median(cardFrames), "us");
    figure("plain_list_frame_us", median(plainFrames), "us");
    ratio("players_scroll_frame_min", minimum(ratios));
    ratio("players_scroll_frame", median(ratios));
}

// The busy coach's home tab, from its making until every card has its counts, in milliseconds.
double coachHomeOnce(ScratchApp& app, double* addedMegabytes) {
    // Memory is read before, and again after the counts arrive when `addedMegabytes` is given. The
    // caller passes it only on the first call.
    const double before = residentMegabytes();
    QElapsedTimer clock;
    clock.start();
    auto* home = torvel::screens::openCountedCoachHome(app.navigator(), QString::fromLatin1(kBusyCoach));
    if (home == nullptr)
        fail(QStringLiteral("never happened: the coach's home counts"));
    const double elapsed = clock.nsecsElapsed() / 1e6;
    // The home must count 300 players and at least 5,850 programs, or it read the wrong documents.
    if (home->countsOf(QStringLiteral("playersCard"))->total != kBusyCoachGyms * kPlayersPerGym ||
        home->countsOf(QStringLiteral("programsCard"))->total < kBusyPlansEach)
        fail(QStringLiteral("the coach's home counts the wrong documents"));
    if (addedMegabytes != nullptr)
        *addedMegabytes = residentMegabytes() - before;
    // The home is left before returning, so its listeners stop before the next store read or
    // round.
    if (!torvel::screens::leaveScreen(app.navigator(), home))
        fail(QStringLiteral("the coach's home outlived its pop"));
    return elapsed;
}

// The same rows read straight from the store, in milliseconds.
double coachRowsFromStore(ScratchApp& app) {
    namespace store = platform::cloud;
    QElapsedTimer clock;
    clock.start();
    std::size_t rows = 0;
    // One equality query on coachId per collection, one for each of the home's four cards.
    for (const char* collection : {"players", "programs", "diets", "supplements"}) {
        auto result = app.backend().documents().runQuery(
            store::Query::collection(collection)
                .where("coachId", store::FilterOp::Equal, EncodableValue(kBusyCoach)));
        if (!result)
            fail(QStringLiteral("the store cannot read the coach's %1").arg(QString::fromLatin1(collection)));
        rows += result->size();
    }
    // Expects at least 17,550 rows, the busy coach's former players' plans in three collections.
    if (rows < static_cast<std::size_t>(3 * kBusyPlansEach))
        fail(QStringLiteral("the store reads %1 rows of the coach").arg(rows));
    return clock.nsecsElapsed() / 1e6;
}

void measureCoachHome(ScratchApp& app, int rounds) {
    // The home is pushed over whatever the earlier groups left open; measured alone, it needs a route below
    // it to be popped back to, as the dashboard is below it in the program.
    if (app.navigator().routeCount() == 0)
        app.navigator().pushAndRemoveAll(new QWidget);
    double added = 0;
    coachHomeOnce(app, &added);  // the first round warms the store's caches for both
    std::vector<double> ratios;
    std::vector<double> homes;
    std::vector<double> stores;
    for (int round = 0; round < std::max(rounds, 3); ++round) {
        // The store is read right before each home, and the two are paired into a ratio within the
        // round.
        const double reference = coachRowsFromStore(app);
        const double home = coachHomeOnce(app, nullptr);
        stores.push_back(reference);
        homes.push_back(home);
        ratios.push_back(home / reference);
    }
    figure("coach_home_ms", median(homes), "ms");
    figure("coach_rows_from_store_ms", median(stores), "ms");
    figure("coach_home_added_mb", added, "MB");
    ratio("coach_home_vs_store_min", minimum(ratios));
    ratio("coach_home_vs_store", median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The child's mode: "--seed FOLDER" seeds under a QGuiApplication, with no widgets, and exits.
    if (argc == 3 && std::string(argv[1]) == "--seed") {
        QGuiApplication application(argc, argv);
        return seedMain(QString::fromLocal8Bit(argv[2]));
    }
    int rounds = 3;
    std::string only;
    // Options come in pairs, a name followed by its value. An option in last place is ignored, and
    // rounds is at least 1, with a default of 3.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
    }
    // Without --only, every group is measured.
    const auto wanted = [&only](const char* group) { return only.empty() || only == group; };

    // QTemporaryDir removes its folder on exit. With --keep, the temporary folder is still made,
    // but the kept folder is used instead.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/torvel-screens-bench-XXXXXX"));
    if (!scratch.isValid())
        fail(QStringLiteral("cannot make a scratch folder"));
    // A folder seeded by an earlier run may be kept and used again (while working on the screens).
    QString folder = scratch.path();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--keep")
            folder = QString::fromLocal8Bit(argv[i + 1]);
    }
    // A "data" folder means an earlier run seeded this folder, and the seeding is skipped.
    const bool seeded = QFile::exists(QDir(folder).filePath(QStringLiteral("data")));
    QDir().mkpath(folder);
    ScratchApp::redirectUserFolders(folder);
    // The network is written by a child process, so that none of its memory is counted here.
    if (!seeded &&
        QProcess::execute(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--seed"), folder}) != 0)
        fail(QStringLiteral("seeding failed"));

    // Installed before the application starts, so start-up messages are filtered too.
    if (qEnvironmentVariableIsEmpty("TORVEL_SCREENS_VERBOSE"))
        qInstallMessageHandler(quietMessages);
    QApplication application(argc, argv);
    ScratchApp app(folder, QStringLiteral(TORVEL_SOURCE_ASSETS));
    if (const QString error = app.open(); !error.isEmpty())
        fail(QStringLiteral("cannot start: ") + error);
    // Every measured screen is laid out and drawn at 800 by 600.
    app.navigator().resize(800, 600);

    // The groups run in this order; the scroll measurement needs the directory that
    // measureDirectory leaves on top.
    if (wanted("admin"))
        measureMemory(app);
    if (wanted("directory")) {
        measureDirectory(app, rounds);
        measureScroll(app, rounds);
    }
    if (wanted("coach"))
        measureCoachHome(app, rounds);
    return 0;
}
