#pragma once
// The gym network the load program seeds and then works on: gyms with their owners, coaches with their
// exercise libraries, players with their programs (two training days each), diet and supplement plans, in
// the shapes the program's own records write. Ids are random-looking but fixed by a seed, so two runs
// build the same network.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/cloud/store/store_types.h"

namespace loadbench {

struct NetworkSize {
    int gyms = 50;
    int coachesPerGym = 10;
    int playersPerCoach = 40;
};

struct Coach {
    std::string uid;
    std::string email;
    std::string tenantId;
    std::vector<int> players;  // indexes into Network::players
};

struct Player {
    std::string uid;
    std::string email;
    std::string tenantId;
    int coach = 0;         // index into Network::coaches
    bool isActive = true;  // a frozen player's account neither reads nor writes
};

class Network {
  public:
    explicit Network(NetworkSize size);

    std::vector<std::string> tenants;
    // Each gym's owner: his uid (random until his account names it) and his e-mail address.
    std::vector<std::string> ownerUids;
    static std::string ownerEmail(int gym);
    std::vector<Coach> coaches;
    std::vector<Player> players;

    // Hands every document of the network to `write`, gym after gym; answers how many there were.
    std::int64_t forEachDocument(const std::function<void(platform::cloud::Write)>& write);

    // What a coach saves when he gives a player a new program: the program (starting today, so it becomes
    // the player's current one), its training days and the gym's quota count, as one batch. `stamp` goes
    // into the program, so that whoever hears of it can tell which save it was.
    std::vector<platform::cloud::Write> newProgram(int coach, int player, std::int64_t stamp);
    // A change to a player's card (his weight), as the coach's edit sheet or the player's profile saves it.
    std::vector<platform::cloud::Write> playerEdit(int player, std::int64_t stamp);

    std::string newId();
    // Ids from another sequence: each of the program's processes makes ids of its own.
    void reseed(std::uint64_t seed);

    // The accounts' uids (owners, coaches, players) to a file, and back into a network of the same size.
    void writeUids(const std::string& path) const;
    void readUids(const std::string& path);

  private:
    platform::cloud::EncodableMap dayDocument(int index) const;

    NetworkSize m_size;
    std::mt19937_64 m_random{20261215};
    QDateTime m_now;
};

}  // namespace loadbench
