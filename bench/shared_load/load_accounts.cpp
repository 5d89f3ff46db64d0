/*
 * Creates every account of a load network in waves run through parallelFor, and writes each new
 * uid into the Network in place of its generated one. A Maker signs in as one account, with its
 * own RemoteAccounts and scratch folder, then creates other accounts on a secondary instance. The
 * administrator creates the owners, each owner creates his gym's coaches, and each coach creates
 * his seated players. Every wave signs in with accounts the wave before created, so the waves must
 * stay in this order. If asked for, the remaining players are then inserted through SQL in
 * batches, using the coaches' new uids.
 */
#include "bench/shared_load/load_accounts.h"

#include <QDir>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include "bench/shared_load/load_threads.h"
#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/accounts/password_hash.h"
#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/rpc/jsonb_codec.h"

namespace loadbench {

using namespace platform::cloud;
using Clock = std::chrono::steady_clock;

namespace {

// Makers working at once: each account made costs the server one hash of 64 MiB.
constexpr int kMakers = 12;
// Players per SQL statement in the database wave: for example, 1,234 players who never sign in go
// in three statements of 500, 500 and 234 rows.
constexpr int kRowsPerStatement = 500;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A maker signed in on the default instance of a desktop of his own, who makes accounts on secondary ones.
class Maker {
  public:
    // Builds a channel to the given server and signs in at once, so a constructed Maker is always
    // signed in. Each caller passes a distinct folder, so Makers that run at the same time keep
    // separate local state.
    Maker(const ServerAddress& server, const QString& folder, const std::string& email,
          const std::string& password)
        : m_accounts(std::make_shared<ServerChannel>(server), folder), m_email(email) {
        // A server that could not reach its database in time says so and asks to be tried again, as the
        // desktops' sign-ins do (load_worker.cpp).
        for (int attempt = 1;; ++attempt) {
            try {
                m_accounts.signIn(text(email), text(password));
                return;
            } catch (const AuthError& error) {
                // Only this code is retried. Attempts one to four fall through to the two-second
                // sleep, while the fifth failure, or any other code, throws. A sign-in therefore
                // waits at most eight seconds before giving up.
                if (error.code() != "network-request-failed" || attempt == 5)
                    throw std::runtime_error("signing in as " + email + ": " + error.code() + " " +
                                             error.message());
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    }

    // Creates one account on the fixed secondary instance, passing gym (empty unless an owner is
    // being made). It then deletes that instance, so the next call starts from the signed-in
    // default alone. If creating fails, the instance is not deleted, and the AuthError becomes a
    // runtime_error naming both the maker and the new email.
    std::string make(const std::string& email, const std::string& password, const std::string& gym = {}) {
        static const QString kInstance = QStringLiteral("SecondaryApp");
        try {
            const QString uid = m_accounts.createAccount(text(email), text(password), kInstance, text(gym));
            m_accounts.deleteInstance(kInstance);
            return uid.toStdString();
        } catch (const AuthError& error) {
            throw std::runtime_error(m_email + " making " + email + ": " + error.code() + " " +
                                     error.message());
        }
    }

  private:
    RemoteAccounts m_accounts;
    std::string m_email;
};

}  // namespace

// Each wave writes only the slots of its own index: owners by gym, coaches by coach, players by
// player. servers needs at least one address, network.tenants at least one gym because it divides
// the coach count, and signsIn must cover every player index.
AccountsMade makeAccounts(Network& network, const std::vector<ServerAddress>& servers, PgConnection& server,
                          const std::string& adminEmail, const std::string& password,
                          const std::vector<bool>& signsIn, bool everyPlayer,
                          const std::string& scratchFolder) {
    AccountsMade made;
    const QDir scratch(text(scratchFolder));
    auto folder = [&](const std::string& name) { return scratch.filePath(text(name)); };
    const auto start = Clock::now();

    // The administrator's gym form: the owner's account, naming his gym.
    {
        // One administrator Maker, signed in on the first server, serves eight tasks at a time;
        // the block destroys it before the coaches are made.
        Maker administrator(servers.front(), folder("administrator"), adminEmail, password);
        parallelFor(static_cast<int>(network.tenants.size()), 8, [&](int g) {
            network.ownerUids[g] = administrator.make(Network::ownerEmail(g), password, network.tenants[g]);
        });
    }
    // Coaches are laid out gym by gym, so 40 coaches over 4 gyms gives 10, and owner 2 makes
    // coaches 20 to 29.
    const int coachesPerGym = static_cast<int>(network.coaches.size() / network.tenants.size());
    parallelFor(static_cast<int>(network.tenants.size()), kMakers, [&](int g) {
        Maker owner(servers[g % servers.size()], folder("owner-" + std::to_string(g)), Network::ownerEmail(g),
                    password);
        for (int c = g * coachesPerGym; c < (g + 1) * coachesPerGym; ++c)
            network.coaches[c].uid = owner.make(network.coaches[c].email, password);
    });
    std::atomic<int> players{0};
    parallelFor(static_cast<int>(network.coaches.size()), kMakers, [&](int c) {
        Coach& coach = network.coaches[c];
        std::vector<int> sitting;
        for (int p : coach.players) {
            if (signsIn[p])
                sitting.push_back(p);
        }
        // A coach with no seated player is never signed in; his players wait for the database
        // wave.
        if (sitting.empty())
            return;
        Maker maker(servers[c % servers.size()], folder("coach-" + std::to_string(c)), coach.email, password);
        for (int p : sitting) {
            network.players[p].uid = maker.make(network.players[p].email, password);
            ++players;
        }
    });
    // For example, 4 gyms, 40 coaches and 300 seated players give 344.
    made.throughServer = static_cast<int>(network.tenants.size() + network.coaches.size()) + players;
    made.throughServerS = secondsSince(start);
    // Without everyPlayer, the players who never sign in keep the uids the Network generated, and
    // hashMs, inDatabase and inDatabaseS stay zero.
    if (!everyPlayer)
        return made;

    // The players who never sign in: their coach makes them in the database itself.
    auto hashStart = Clock::now();
    const std::string hash = hashPassword(text(password)).toStdString();
    made.hashMs = std::chrono::duration<double, std::milli>(Clock::now() - hashStart).count();
    const auto databaseStart = Clock::now();
    std::vector<int> rest;
    for (int p = 0; p < static_cast<int>(network.players.size()); ++p) {
        if (!signsIn[p])
            rest.push_back(p);
    }
    for (std::size_t first = 0; first < rest.size(); first += kRowsPerStatement) {
        // The two JSON arrays grow side by side. The i-th entry of makers is the coach uid set in
        // the second wave, and the i-th entry of emails is that coach's player.
        std::string makers = "[";
        std::string emails = "[";
        const std::size_t end = std::min(rest.size(), first + kRowsPerStatement);
        for (std::size_t i = first; i < end; ++i) {
            const Player& player = network.players[rest[i]];
            if (i > first) {
                makers += ',';
                emails += ',';
            }
            appendJsonString(makers, network.coaches[player.coach].uid);
            appendJsonString(emails, player.email);
        }
        makers += ']';
        emails += ']';
        // Pairs the arrays by ordinal position and creates each account in its coach's role, with
        // the shared hash ($3), as a player. It orders by position, so result row k belongs to
        // rest[first + k].
        auto uids = server.exec(
            "SELECT public.server_create_account(public.server_role_of(m.uid), e.email, NULL, $3, 'player', "
            "NULL) FROM jsonb_array_elements_text($1::jsonb) WITH ORDINALITY AS m(uid, n) "
            "JOIN jsonb_array_elements_text($2::jsonb) WITH ORDINALITY AS e(email, n) USING (n) ORDER BY n",
            {makers, emails, hash});
        // A short result would misalign every uid after it, so the run stops here.
        if (uids.rows() != static_cast<int>(end - first))
            throw std::runtime_error("the database made fewer players than asked");
        for (std::size_t i = first; i < end; ++i)
            network.players[rest[i]].uid = std::string(uids.text(static_cast<int>(i - first), 0));
    }
    made.inDatabase = static_cast<int>(rest.size());
    made.inDatabaseS = secondsSince(databaseStart);
    return made;
}

}  // namespace loadbench
