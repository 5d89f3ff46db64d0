/*
 * Builds a gym network in memory whose shape NetworkSize fixes: ids, emails, and which coach holds
 * which players. It then serves it three ways. forEachDocument streams the seed documents to a
 * callback. writeUids and readUids store and restore account uids in a fixed order. newProgram and
 * playerEdit build the write batches a load run saves, which Ledger::check later verifies. Every
 * id comes from newId, drawn from the object's m_random under one file-wide mutex, so reseed
 * changes only ids drawn after it.
 */
#include "bench/shared_load/load_network.h"

#include <fstream>
#include <mutex>
#include <stdexcept>

#include "app/models/iso_date.h"
#include "app/models/player_model.h"
#include "app/models/supplement_model.h"
#include "app/models/tenant_model.h"
#include "app/models/workout_exercise.h"

namespace loadbench {

using platform::cloud::EncodableList;
using platform::cloud::EncodableMap;
using platform::cloud::EncodableValue;
using platform::cloud::Write;
namespace field_value = platform::cloud::field_value;

namespace {

// Shared by every Network, so all newId and reseed calls in the process run one at a time.
std::mutex idMutex;

EncodableValue text(const QString& value) {
    return EncodableValue(value.toStdString());
}

// Cycles through 8 first and 6 last names: n = 1, k = 2 picks first[3] and last[5]. Pairs repeat,
// so names are not unique.
QString personName(int n, int k) {
    static const QStringList first{QStringLiteral("أحمد"), QStringLiteral("Lina"), QStringLiteral("علي"),
                                   QStringLiteral("Omar"), QStringLiteral("مريم"), QStringLiteral("Sara"),
                                   QStringLiteral("حسين"), QStringLiteral("Karim")};
    static const QStringList last{QStringLiteral("العبيدي"), QStringLiteral("Haddad"),
                                  QStringLiteral("الجبوري"), QStringLiteral("Khalil"),
                                  QStringLiteral("التميمي"), QStringLiteral("Mansour")};
    return first[(n + k) % first.size()] + QLatin1Char(' ') + last[(n * 3 + k) % last.size()];
}

// startDate steps back 0, 12, 24 or 36 days with n % 4; n = 6 gives 24 days before now.
EncodableMap dietDocument(const QString& tenant, const QString& coach, const std::string& player, int n,
                          const QDateTime& now) {
    return {{"tenantId", text(tenant)},
            {"coachId", text(coach)},
            {"playerId", EncodableValue(player)},
            {"startDate", text(torvel::models::toIsoText(now.addDays(-(n % 4) * 12)))},
            {"duration", EncodableValue(std::int64_t{30})},
            {"meals", EncodableValue(EncodableList{EncodableValue("breakfast"), EncodableValue("lunch"),
                                                   EncodableValue("dinner")})},
            {"breakfast", text(QStringLiteral("3 بيضات مسلوقة + شوفان 50 غ + موزة"))},
            {"lunch", text(QStringLiteral("Grilled chicken breast 200 g, rice 150 g, salad"))},
            {"dinner", text(QStringLiteral("تونة مع خبز أسمر وسلطة"))},
            {"notes", text(QStringLiteral("اشرب 3 لترات ماء يومياً"))}};
}

}  // namespace

// Ids are drawn gym by gym in a fixed order: tenant, owner, then each coach followed by his
// players. Coach c of gym g lands at index g * coachesPerGym + c, and each coach's players are
// consecutive, which is the layout makeAccounts and forEachDocument index by. Players whose global
// index % 7 is 5 (5, 12, 19, ...) start inactive.
Network::Network(NetworkSize size) : m_size(size), m_now(QDateTime::currentDateTimeUtc()) {
    for (int g = 0; g < size.gyms; ++g) {
        tenants.push_back(newId());
        ownerUids.push_back(newId() + newId().substr(0, 8));
        for (int c = 0; c < size.coachesPerGym; ++c) {
            Coach coach;
            // Two draws: 20 characters plus the first 8 of a second id.
            coach.uid = newId() + newId().substr(0, 8);  // account ids are 28 characters long
            coach.email = "coach" + std::to_string(g) + "." + std::to_string(c) + "@gyms.example";
            coach.tenantId = tenants.back();
            for (int p = 0; p < size.playersPerCoach; ++p) {
                Player player;
                player.uid = newId() + newId().substr(0, 8);
                // Player emails use the global player index, so they stay unique across gyms.
                player.email = "player" + std::to_string(players.size()) + "@members.example";
                player.tenantId = coach.tenantId;
                player.coach = static_cast<int>(coaches.size());
                player.isActive = players.size() % 7 != 5;
                coach.players.push_back(static_cast<int>(players.size()));
                players.push_back(std::move(player));
            }
            coaches.push_back(std::move(coach));
        }
    }
}

std::string Network::ownerEmail(int gym) {
    return "owner" + std::to_string(gym) + "@gyms.example";
}

// Each of the 20 characters is m_random() % 62 into the 62 letters and digits; the array's
// trailing terminator is never chosen.
std::string Network::newId() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::lock_guard lock(idMutex);
    std::string id(20, 'A');
    for (char& c : id)
        c = letters[m_random() % 62];
    return id;
}

// Takes the same lock as newId, so a new seed never lands in the middle of an id.
void Network::reseed(std::uint64_t seed) {
    std::lock_guard lock(idMutex);
    m_random.seed(seed);
}

// Writes owners, coaches, then players, one uid per line, in the order readUids expects. A file
// that failed to open fails the flush and throws.
void Network::writeUids(const std::string& path) const {
    std::ofstream file(path);
    for (const auto& uid : ownerUids)
        file << uid << '\n';
    for (const auto& coach : coaches)
        file << coach.uid << '\n';
    for (const auto& player : players)
        file << player.uid << '\n';
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

// Reads back in the same order and count, so the file must come from a Network of the same size.
// Surplus lines are ignored, and too few lines leave the stream failed and throw.
void Network::readUids(const std::string& path) {
    std::ifstream file(path);
    for (auto& uid : ownerUids)
        std::getline(file, uid);
    for (auto& coach : coaches)
        std::getline(file, coach.uid);
    for (auto& player : players)
        std::getline(file, player.uid);
    if (!file)
        throw std::runtime_error(path + " does not name every account of the network");
}

// Emits per gym the tenant and owner user, then per coach his user and 9 exercises. Per player it
// emits his card, a program with 2 day documents, a diet when the index is even and a supplement
// when it is a multiple of 3. A gym whose one coach has players 0 to 5 yields 2 + 1 + 9 + 24 + 3 +
// 2 = 41 documents. Each call draws fresh ids for exercises, programs, days, diets and
// supplements, so two calls write different paths.
std::int64_t Network::forEachDocument(const std::function<void(Write)>& write) {
    std::int64_t count = 0;
    auto put = [&](std::string path, EncodableMap data) {
        write(Write::set(std::move(path), std::move(data)));
        ++count;
    };
    const QStringList branchNames{QStringLiteral("الكرادة"), QStringLiteral("المنصور"),
                                  QStringLiteral("Zayouna")};
    const QStringList goals{QStringLiteral("تضخيم (Bulking)"), QStringLiteral("تنشيف (Cutting)"),
                            QStringLiteral("لياقة (Fitness)")};
    for (int g = 0; g < m_size.gyms; ++g) {
        const QString tenantId = QString::fromStdString(tenants[g]);
        torvel::models::TenantModel gym;
        gym.id = tenantId;
        gym.ownerName = personName(g, 0);
        gym.email = QString::fromStdString(ownerEmail(g));
        gym.phone = QStringLiteral("0770 %1 %2").arg(100 + g).arg(1000 + g);
        gym.brandName =
            g % 2 == 0 ? QStringLiteral("Iron House %1").arg(g) : QStringLiteral("نادي الأبطال %1").arg(g);
        // 1 + g % 3 branch names, so gym 4 gets the first two.
        gym.branches = branchNames.mid(0, 1 + g % 3);
        gym.createdAt = m_now.addDays(-g - 30);
        gym.maxWorkouts = 100000;
        gym.maxDiets = 100000;
        gym.maxSupplements = 100000;
        gym.primaryColor = QStringLiteral("0xff1565c0");
        gym.allowedCrmBranches = {QStringLiteral("All")};
        EncodableMap tenant = gym.toMap();
        // Starts the quota count at zero, level with the programs seeded below. Those carry no
        // last_active, so Ledger::check leaves them out, and only load-run programs move the
        // count.
        tenant[EncodableValue("usedWorkouts")] = EncodableValue(std::int64_t{0});
        put("tenants/" + tenants[g], std::move(tenant));
        put("users/" + ownerUids[g], {{"name", text(gym.ownerName)},
                                      {"email", text(gym.email)},
                                      {"role", EncodableValue("owner")},
                                      {"tenantId", text(tenantId)},
                                      {"isActive", EncodableValue(true)}});

        for (int c = g * m_size.coachesPerGym; c < (g + 1) * m_size.coachesPerGym; ++c) {
            const Coach& coach = coaches[c];
            const QString coachId = QString::fromStdString(coach.uid);
            // The branch cycles through the gym's branches by global coach index.
            put("users/" + coach.uid,
                {{"name", text(personName(g, c + 1))},
                 {"email", EncodableValue(coach.email)},
                 {"phone", text(QStringLiteral("0771 555 %1").arg(1000 + c))},
                 {"role", EncodableValue("coach")},
                 {"tenantId", text(tenantId)},
                 {"branch", text(gym.branches.value(c % gym.branches.size()))},
                 {"createdAt", text(torvel::models::toIsoText(gym.createdAt.addDays(3)))},
                 {"isActive", EncodableValue(true)},
                 {"canManageWorkouts", EncodableValue(true)},
                 {"canManageDiets", EncodableValue(true)},
                 {"canManageSupplements", EncodableValue(true)},
                 {"isAcceptingHelpRequests", EncodableValue(true)}});
            for (int e = 0; e < 9; ++e) {
                put("exercises/" + newId(), {{"name", text(QStringLiteral("Exercise %1").arg(e))},
                                             {"notes", text(QStringLiteral("ظهر مستقيم، نزول بطيء"))},
                                             {"targetMuscle", EncodableValue(e % 2 == 0 ? "chest" : "back")},
                                             {"coachId", text(coachId)},
                                             {"tenantId", text(tenantId)},
                                             {"createdAt", text(torvel::models::toIsoText(m_now))}});
            }
            for (int index : coach.players) {
                const Player& player = players[index];
                torvel::models::PlayerModel card;
                card.id = QString::fromStdString(player.uid);
                card.name = personName(g, index + 5);
                card.email = QString::fromStdString(player.email);
                card.phone = QStringLiteral("07%1 %2").arg(70 + index % 30).arg(100000 + index);
                card.age = 17 + index % 30;
                // Index 3 gives weight 58 + 39 + 0.5 = 97.5 and height 158 + 33 = 191.
                card.weight = 58 + (index * 13) % 45 + (index % 2) * 0.5;
                card.height = 158 + (index * 11) % 35;
                card.goal = goals[index % goals.size()];
                card.notes =
                    index % 2 == 0 ? QStringLiteral("Prefers morning sessions; vegetarian.") : QString();
                card.coachId = coachId;
                card.tenantId = tenantId;
                // Ten minutes earlier per index, plus one minute, so index 0 joined a minute
                // before now.
                card.joinedAt = m_now.addSecs(-static_cast<qint64>(index) * 600 - 60);
                card.isActive = player.isActive;
                put("players/" + player.uid, card.toMap());

                // Seeded programs get no last_active, which keeps them out of the programs
                // Ledger::check counts.
                const std::string program = "programs/" + newId();
                put(program,
                    {{"tenantId", text(tenantId)},
                     {"coachId", text(coachId)},
                     {"playerId", EncodableValue(player.uid)},
                     {"title", text(QStringLiteral("Push Pull Legs"))},
                     {"startDate", text(torvel::models::toIsoText(m_now.addDays(-7 - index % 9 * 7)))},
                     {"duration", EncodableValue(std::int64_t{45})},
                     {"trainingDays", EncodableValue(std::int64_t{6})},
                     {"restDays", EncodableValue(std::int64_t{1})},
                     {"isActive", EncodableValue(true)}});
                for (int day = 0; day < 2; ++day)
                    put(program + "/daily_workouts/" + newId(), dayDocument(day));
                // Diets go to even indexes and supplements to multiples of 3, so index 6 gets both
                // and index 1 neither.
                if (index % 2 == 0)
                    put("diets/" + newId(), dietDocument(tenantId, coachId, player.uid, index, m_now));
                if (index % 3 == 0) {
                    torvel::models::SupplementModel supplement;
                    supplement.playerId = QString::fromStdString(player.uid);
                    supplement.coachId = coachId;
                    supplement.tenantId = tenantId;
                    supplement.items = {
                        {QStringLiteral("Whey Protein"), QStringLiteral("30 g"),
                         QStringLiteral("بعد التمرين")},
                        {QStringLiteral("كرياتين"), QStringLiteral("5 g"), QStringLiteral("صباحاً")}};
                    supplement.notes = QStringLiteral("Stop creatine one week before the competition.");
                    // startDate steps back 8 days per index % 6, from 0 to 40 days.
                    supplement.startDate = m_now.addDays(-(index % 6) * 8);
                    supplement.duration = 30;
                    supplement.updatedAt = supplement.startDate;
                    put("supplements/" + newId(), supplement.toMap());
                }
            }
        }
    }
    return count;
}

// index picks the title and gives dayIndex index + 1. Each day holds three exercises, the first a
// pyramid and the second under another name.
EncodableMap Network::dayDocument(int index) const {
    EncodableList exercises;
    for (int n = 1; n <= 3; ++n) {
        torvel::models::WorkoutExercise exercise;
        exercise.exerciseName = n == 2 ? QStringLiteral("تجميع بالدمبل") : QStringLiteral("Bench Press");
        exercise.exerciseId = QStringLiteral("ex-%1").arg(n);
        exercise.repsPerSet = {QStringLiteral("12"), QStringLiteral("10"), QStringLiteral("8")};
        exercise.type = n == 1 ? QStringLiteral("pyramid") : QStringLiteral("normal");
        exercises.push_back(EncodableValue(exercise.toMap()));
    }
    return {{"title", text(index == 0 ? QStringLiteral("صدر وترايسبس") : QStringLiteral("Back & Biceps"))},
            {"dayIndex", EncodableValue(std::int64_t(index + 1))},
            {"exercises", EncodableValue(exercises)}};
}

// One batch holds the program stamped with stamp, its two days and a one-step increment of the
// coach's gym count. These are the three things Ledger::check looks for, so a batch that lands in
// part shows as partial. The start date is taken now, and createdAt is left to the server.
std::vector<Write> Network::newProgram(int coach, int player, std::int64_t stamp) {
    const Coach& owner = coaches[coach];
    const std::string program = "programs/" + newId();
    std::vector<Write> batch;
    batch.push_back(
        Write::set(program, {{"tenantId", EncodableValue(owner.tenantId)},
                             {"coachId", EncodableValue(owner.uid)},
                             {"playerId", EncodableValue(players[player].uid)},
                             {"title", text(QStringLiteral("Push Pull Legs"))},
                             {"startDate", text(torvel::models::toIsoText(QDateTime::currentDateTimeUtc()))},
                             {"duration", EncodableValue(std::int64_t{45})},
                             {"trainingDays", EncodableValue(std::int64_t{6})},
                             {"restDays", EncodableValue(std::int64_t{1})},
                             {"isActive", EncodableValue(true)},
                             {"createdAt", EncodableValue(field_value::serverTimestamp())},
                             {"last_active", EncodableValue(stamp)}}));
    for (int day = 0; day < 2; ++day)
        batch.push_back(Write::set(program + "/daily_workouts/" + newId(), dayDocument(day)));
    batch.push_back(
        Write::update("tenants/" + owner.tenantId, {{"usedWorkouts", field_value::increment(1)}}));
    return batch;
}

// weight follows the stamp: 12345 % 400 = 345 gives 94.5. For non-negative stamps it always lies
// between 60.0 and 99.9.
std::vector<Write> Network::playerEdit(int player, std::int64_t stamp) {
    return {Write::update("players/" + players[player].uid,
                          {{"weight", EncodableValue(60.0 + static_cast<double>(stamp % 400) / 10.0)},
                           {"last_active", EncodableValue(stamp)}})};
}

}  // namespace loadbench
