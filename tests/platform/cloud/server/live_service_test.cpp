// Live announcements through the server: each desktop's stream hears the changes its user may read (his
// gym's, those of no gym, all of them for the super administrator), a reader that falls behind costs the
// server one number rather than a backlog, and a lost LISTEN connection or a restarted server ends in a
// resync, never in changes unheard. Accounts are made as the shared-backend tests make them; each desktop's
// commits are made as the server makes them for it.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "platform/cloud/remote/remote_change_watch.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/server/db/pg_documents.h"
#include "tests/platform/cloud/server/live_stream.h"
#include "tests/platform/cloud/server/live_test_server.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"

namespace platform::cloud {
namespace {

namespace proto = ::torvel::rpc;
using namespace std::chrono_literals;
using livetest::LiveTestServer;
using servertest::Stream;
using testsupport::eventually;
using testsupport::fields;

const QString kPassword = QStringLiteral("gym-pass-1");

// A signed-in desktop that commits.
struct Desktop {
    server::Caller caller;
    std::string uid;
};

class LiveServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_pool = std::make_unique<server::ConnectionPool>(livetest::serverLogin(m_project));
        const std::vector<std::tuple<std::string, QString, std::string>> people = {
            {"super", "super", ""},
            {"coachA", "coach", "gymA"},
            {"playerA", "player", "gymA"},
            {"coachB", "coach", "gymB"},
        };
        for (const auto& [name, kind, gym] : people) {
            m_project.seed(email(name), kPassword, kind, QString::fromStdString(gym));
            signIn(name);
        }
        for (const std::string gym : {"A", "B"}) {
            ASSERT_EQ(
                commit("coach" + gym, {Write::set("players/p" + gym, fields({{"tenantId", "gym" + gym},
                                                                             {"coachId", uid("coach" + gym)},
                                                                             {"isActive", true}}))}),
                "ok");
        }
    }

    static QString email(const std::string& name) {
        return QString::fromStdString(name).toLower() + "@gyms.example";
    }

    void signIn(const std::string& name) {
        Desktop& desktop = m_desktops[name];
        desktop.caller = livetest::callerOf(m_project, email(name));
        desktop.uid = desktop.caller.uid;
        ASSERT_FALSE(desktop.uid.empty()) << name;
    }

    // `name`'s documents, in one transaction acting for him, as the server reads and writes them.
    template <typename Work>
    auto asDesktop(const std::string& name, Work&& work) {
        const server::Caller& caller = m_desktops.at(name).caller;
        return m_pool->asUser(caller, [&](PgConnection& connection) {
            return work(PgDocuments(connection, {.readerIsGymMember = caller.kind != "super"}));
        });
    }

    void startServer(server::ChangeFanoutOptions options = {}) {
        m_server = std::make_unique<LiveTestServer>(m_project, options);
    }
    std::string token(const std::string& name) { return m_server->sessionFor(email(name)); }
    std::unique_ptr<Stream> listen(const std::string& name, bool read = true) {
        return std::make_unique<Stream>(m_server->channel(), token(name), read);
    }

    std::string uid(const std::string& name) { return m_desktops.at(name).uid; }

    // Whether `stream` is ready: told where the store stands as it opened (the status it ended with first,
    // if it did).
    static ::testing::AssertionResult ready(Stream& stream) {
        if (!eventually([&] { return stream.count() > 0 || stream.ended(); }))
            return ::testing::AssertionFailure() << "never told where the store stands";
        if (stream.count() == 0)
            return ::testing::AssertionFailure() << "ended first: " << stream.status().error_message();
        return ::testing::AssertionSuccess();
    }

    std::string commit(const std::string& who, const std::vector<Write>& writes) {
        try {
            return asDesktop(who, [&](PgDocuments documents) {
                auto result = documents.commitOnce(writes, std::string());
                if (!result.ok())  // undone with the transaction
                    throw BackendError(result.error().code, result.error().message);
                return std::string("ok");
            });
        } catch (const BackendError& error) {
            return error.code();
        }
    }
    // A change of coach A's player, heard in gym A.
    void commitInGymA() {
        ASSERT_EQ(commit("coachA", {Write::set("players/pA/measurements/m" + std::to_string(++m_changes),
                                               fields({{"weight", 80}}))}),
                  "ok");
    }

    std::int64_t latestChange() {
        auto latest = PgConnection::connect(m_project.superuser())->exec("SELECT doc_latest_change()");
        return std::stoll(std::string(latest.text(0, 0)));
    }

    // The one stream of `name` as the server holds it.
    // The stream of `name` as the server holds it (none yet: an empty state).
    server::StreamState streamOf(const std::string& name) {
        auto states = m_server->fanout().streamsOf(uid(name));
        EXPECT_LE(states.size(), 1u) << name;
        return states.empty() ? server::StreamState{} : states.front();
    }

    // Commits changes in gym A until `name`'s stream's window is full: the server's write waits for the
    // reader and the latest number waits behind it. The stream as the server holds it then.
    server::StreamState fillWindow(const std::string& name) {
        server::StreamState held;
        for (int batch = 0; batch < 1000 && !(held.writing && held.waiting); ++batch) {
            std::vector<Write> writes;
            for (int i = 0; i < 10; ++i) {
                writes.push_back(Write::set("players/pA/measurements/m" + std::to_string(++m_changes),
                                            fields({{"weight", i}})));
            }
            EXPECT_EQ(commit("coachA", writes), "ok");
            const std::int64_t latest = latestChange();
            EXPECT_TRUE(eventually([&] {
                held = streamOf(name);
                return held.waiting.value_or(held.lastWritten) == latest;
            })) << "the server hears every change";
        }
        return held;
    }

    accounttest::SharedProject m_project;
    std::unique_ptr<server::ConnectionPool> m_pool;
    std::map<std::string, Desktop> m_desktops;
    std::unique_ptr<LiveTestServer> m_server;
    int m_changes = 0;
};

TEST_F(LiveServiceTest, AStreamHearsTheChangesItsUserMayRead) {
    startServer();
    std::map<std::string, std::unique_ptr<Stream>> streams;
    for (const std::string name : {"super", "coachA", "playerA", "coachB"}) {
        streams[name] = listen(name);
        ASSERT_TRUE(ready(*streams[name])) << name << ": a new stream is first told where the store stands";
    }
    struct Case {
        const char* what;
        const char* who;
        std::vector<Write> writes;
        std::set<std::string> hearers;
    };
    const std::vector<Case> cases = {
        {"a measurement of a gym A player",
         "coachA",
         {Write::set("players/pA/measurements/m1", fields({{"weight", 81}}))},
         {"super", "coachA", "playerA"}},
        {"a gym B player",
         "coachB",
         {Write::update("players/pB", fields({{"isActive", false}}))},
         {"super", "coachB"}},
        {"an advertisement for all gyms",
         "super",
         {Write::set("ads/all", fields({{"title", "all"}}))},
         {"super", "coachA", "playerA", "coachB"}},
        {"an advertisement for gym B",
         "super",
         {Write::set("ads/b", fields({{"title", "b"}, {"targetTenantId", "gymB"}}))},
         {"super", "coachB"}},
        {"that advertisement aimed at all gyms",
         "super",
         {Write::update("ads/b", fields({{"targetTenantId", ""}}))},
         {"super", "coachA", "playerA", "coachB"}},
    };
    int tick = 0;
    for (const auto& c : cases) {
        const std::int64_t before = latestChange();
        ASSERT_EQ(commit(c.who, c.writes), "ok") << c.what;
        const std::int64_t after = latestChange();
        for (const auto& name : c.hearers)
            EXPECT_TRUE(eventually([&] { return streams[name]->reached(after); })) << c.what << ": " << name;
        // A change every stream hears: once each heard it, any of them that heard the case did so before.
        ASSERT_EQ(
            commit("super", {Write::set("ads/tick" + std::to_string(++tick), fields({{"title", "t"}}))}),
            "ok");
        const std::int64_t everyone = latestChange();
        std::set<std::string> heard;
        for (auto& [name, stream] : streams) {
            EXPECT_TRUE(eventually([&] { return stream->reached(everyone); })) << c.what << ": " << name;
            for (const auto number : stream->heard()) {
                if (number > before && number <= after)
                    heard.insert(name);
            }
        }
        EXPECT_EQ(heard, c.hearers) << c.what;
    }
    for (auto& [name, stream] : streams) {
        const auto numbers = stream->heard();
        EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()) ==
                    numbers.end())
            << name << ": a change announced on two of its channels is told once";
    }
}

// A commit announces each of its documents with its own number; a desktop is told the commit once, with the
// newest, rather than reading what changed once for each.
TEST_F(LiveServiceTest, ACommitOfSeveralDocumentsIsToldOnce) {
    startServer();
    auto stream = listen("coachA");
    ASSERT_TRUE(ready(*stream));
    const std::int64_t before = latestChange();
    std::vector<Write> writes;
    for (int i = 0; i < 10; ++i) {
        writes.push_back(
            Write::set("players/pA/measurements/m" + std::to_string(++m_changes), fields({{"weight", i}})));
    }
    ASSERT_EQ(commit("coachA", writes), "ok");
    const std::int64_t after = latestChange();
    ASSERT_EQ(after - before, 10);
    ASSERT_TRUE(eventually([&] { return stream->reached(after); }));
    const auto numbers = stream->heard();
    EXPECT_EQ(std::count_if(numbers.begin(), numbers.end(), [&](std::int64_t n) { return n > before; }), 1)
        << "told more than once";
}

// A new program raises its gym's count in the gym's document, which every coach of the gym may read: the
// owner is told at once, another coach of the gym at his stream's pace (counted from its opening, when it was
// told where the store stands: the counts meanwhile held back and told once), and not at all when he is told
// of a later change meanwhile.
TEST_F(LiveServiceTest, AGymsCountsReachItsOtherCoachesAtAPace) {
    constexpr auto kPace = std::chrono::seconds(4);
    server::ChangeFanoutOptions options;
    options.pacedEvery = kPace;
    startServer(options);
    for (const auto& [name, kind] : {std::pair{"ownerA", "owner"}, std::pair{"coach2A", "coach"}}) {
        m_project.seed(email(name), kPassword, kind, "gymA");
        signIn(name);
    }
    ASSERT_EQ(commit("super", {Write::set("tenants/gymA", fields({{"brandName", "A"},
                                                                  {"maxWorkouts", 100},
                                                                  {"usedWorkouts", 0},
                                                                  {"hasWorkouts", true}}))}),
              "ok");
    ASSERT_EQ(commit("ownerA",
                     {Write::set("users/" + uid("coach2A"), fields({{"role", "coach"},
                                                                    {"tenantId", "gymA"},
                                                                    {"email", email("coach2A").toStdString()},
                                                                    {"canManageWorkouts", true}}))}),
              "ok");
    ASSERT_EQ(
        commit("coach2A",
               {Write::set("players/p2",
                           fields({{"tenantId", "gymA"}, {"coachId", uid("coach2A")}, {"isActive", true}}))}),
        "ok");
    std::map<std::string, std::unique_ptr<Stream>> streams;
    const auto opened = std::chrono::steady_clock::now();
    for (const std::string name : {"ownerA", "coachA", "coachB"}) {
        streams[name] = listen(name);
        ASSERT_TRUE(ready(*streams[name])) << name;
    }
    // coach2A's new program with its count, as the program screens save it.
    int programs = 0;
    const auto newProgram = [&] {
        const std::string path = "programs/pr" + std::to_string(++programs);
        ASSERT_EQ(
            commit(
                "coach2A",
                {Write::set(path,
                            fields({{"tenantId", "gymA"}, {"coachId", uid("coach2A")}, {"playerId", "p2"}})),
                 Write::update("tenants/gymA",
                               fields({{"usedWorkouts", field_value::increment(EncodableValue(1))}}))}),
            "ok");
    };
    auto& owner = *streams["ownerA"];
    auto& coach = *streams["coachA"];
    const std::int64_t before = latestChange();

    for (int i = 0; i < 3; ++i)
        newProgram();
    const std::int64_t last = latestChange();
    EXPECT_TRUE(eventually([&] { return owner.reached(last); })) << "the owner is told at once";
    // Seen held back before the pace from the stream's opening passed, every count was heard within it: all
    // of them were held back. (A slow machine may hear them later: the first is then told at once.)
    const bool held = eventually([&] { return streamOf("coachA").held == last; });
    const bool toldEarly = coach.reached(last);
    const bool heldWithinPace = held && std::chrono::steady_clock::now() - opened < kPace;
    if (heldWithinPace) {
        EXPECT_FALSE(toldEarly) << "told before its pace allows";
    }
    EXPECT_TRUE(eventually([&] { return coach.reached(last); })) << "a held count is told in the end";
    const auto heard = coach.heard();
    const auto told = std::count_if(heard.begin(), heard.end(), [&](std::int64_t n) { return n > before; });
    EXPECT_EQ(told, heldWithinPace ? 1 : std::min<std::ptrdiff_t>(told, 2))
        << "the counts held back are told once";
    for (const auto number : streams["coachB"]->heard())
        EXPECT_LE(number, before) << "another gym's count reached coachB";

    // A change the coach is told of at once takes a held count along. (A count heard once the pace passed
    // is told at once, and the pace starts again from there: the next one is held.)
    std::int64_t heldCount = 0;
    for (int attempt = 0; attempt < 5 && !heldCount; ++attempt) {
        newProgram();
        const std::int64_t count = latestChange();
        ASSERT_TRUE(eventually([&] { return streamOf("coachA").held == count || coach.reached(count); }));
        if (streamOf("coachA").held == count)
            heldCount = count;
    }
    ASSERT_NE(heldCount, 0) << "no count was held back";
    commitInGymA();
    const std::int64_t after = latestChange();
    EXPECT_TRUE(eventually([&] { return coach.reached(after); }));
    EXPECT_FALSE(streamOf("coachA").held) << "a count the coach reads anyway is still held";
    const auto toldAfter = coach.heard();
    EXPECT_EQ(std::count(toldAfter.begin(), toldAfter.end(), heldCount), 0);
}

TEST_F(LiveServiceTest, AReaderThatFallsBehindGetsTheLatestNumberNotABacklog) {
    startServer();
    auto slow =
        std::make_unique<Stream>(m_server->channel(/*smallWindow=*/true), token("coachA"), /*read=*/false);
    ASSERT_TRUE(eventually([&] { return streamOf("coachA").written == 1; }));
    auto steady = listen("playerA");  // a desktop of the same gym that reads

    ASSERT_TRUE(fillWindow("coachA").writing) << "the reader's window never filled";
    // One more change, while a number waits already.
    commitInGymA();
    const std::int64_t latest = latestChange();
    server::StreamState held;
    EXPECT_TRUE(eventually([&] {
        held = streamOf("coachA");
        return held.waiting == latest;
    }));
    EXPECT_EQ(held.waiting, latest) << "the one number held back is the latest";
    EXPECT_GT(held.coalesced, 0u) << "the numbers the reader did not take were replaced, not queued";
    EXPECT_TRUE(eventually([&] { return steady->reached(latest); }))
        << "a desktop that reads hears every change meanwhile";

    slow->startReading();
    EXPECT_TRUE(eventually([&] { return slow->reached(latest); })) << "the reader gets the latest number";
    EXPECT_LT(slow->count(), static_cast<std::size_t>(m_changes));
    EXPECT_EQ(slow->count(), streamOf("coachA").written);
}

TEST_F(LiveServiceTest, AStalledReaderReadingAgainGetsTheNewestChangeItMayHearThoughAnotherGymChangedLater) {
    startServer();
    auto slow =
        std::make_unique<Stream>(m_server->channel(/*smallWindow=*/true), token("coachA"), /*read=*/false);
    ASSERT_TRUE(eventually([&] { return streamOf("coachA").written == 1; }));
    ASSERT_TRUE(fillWindow("coachA").writing) << "the reader's window never filled";
    commitInGymA();
    const std::int64_t newestOfGymA = latestChange();
    ASSERT_TRUE(eventually([&] { return streamOf("coachA").waiting == newestOfGymA; }));
    // Gym B changes after: the network's latest number is no longer one coach A may hear.
    auto gymB = listen("coachB");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(commit("coachB", {Write::set("players/pB/measurements/m" + std::to_string(i),
                                               fields({{"weight", i}}))}),
                  "ok");
    }
    const std::int64_t newestOfGymB = latestChange();
    ASSERT_TRUE(eventually([&] { return gymB->reached(newestOfGymB); }));
    ASSERT_GT(newestOfGymB, newestOfGymA);

    slow->startReading();
    EXPECT_TRUE(eventually([&] { return slow->reached(newestOfGymA); }))
        << "the stalled reader gets the newest change of its gym";
    // Once it was told where its server stands, nothing of gym B follows.
    ASSERT_TRUE(eventually([&] { return !streamOf("coachA").writing; }));
    EXPECT_EQ(slow->heard().back(), newestOfGymA);
    EXPECT_EQ(streamOf("coachA").waiting, std::nullopt);
}

// The case of the edges bench: a coach's desktop stops reading while another coach of his gym works. He is
// told of that coach's exercises, which every coach of the gym may read, never of that coach's players,
// which he may not; reading again, he gets the newest change the change feed lets him read, though the other
// coach's players changed after it.
TEST_F(LiveServiceTest, AStalledCoachReadingAgainGetsTheNewestChangeHeMayReadNotAnotherCoachsLaterOnes) {
    m_project.seed(email("coach2A"), kPassword, "coach", "gymA");
    signIn("coach2A");
    ASSERT_EQ(
        commit("coach2A",
               {Write::set("players/p2",
                           fields({{"tenantId", "gymA"}, {"coachId", uid("coach2A")}, {"isActive", true}}))}),
        "ok");
    startServer();
    auto slow =
        std::make_unique<Stream>(m_server->channel(/*smallWindow=*/true), token("coachA"), /*read=*/false);
    ASSERT_TRUE(eventually([&] { return streamOf("coachA").written == 1; }));
    auto other = listen("coach2A");  // the server listens on the other coach's channel as well
    ASSERT_TRUE(ready(*other));

    int changes = 0;
    // A change of the other coach's exercise, which coach A may read, then one of his player, which coach A
    // may not: the number of the first.
    const auto change = [&] {
        ++changes;
        EXPECT_EQ(commit("coach2A", {Write::set("exercises/e2", fields({{"tenantId", "gymA"},
                                                                        {"coachId", uid("coach2A")},
                                                                        {"sets", changes}}))}),
                  "ok");
        const std::int64_t exercise = latestChange();
        EXPECT_EQ(commit("coach2A", {Write::set("players/p2/measurements/m" + std::to_string(changes),
                                                fields({{"weight", changes}}))}),
                  "ok");
        return exercise;
    };
    server::StreamState held;
    std::int64_t newestExercise = 0;
    for (int i = 0; i < 2000 && !(held.writing && held.waiting); ++i) {
        newestExercise = change();
        ASSERT_TRUE(eventually([&] {
            held = streamOf("coachA");
            return held.waiting.value_or(held.lastWritten) >= newestExercise;
        })) << "coach A is told of the exercise";
        ASSERT_EQ(held.waiting.value_or(held.lastWritten), newestExercise)
            << "coach A is told of another coach's player";
    }
    ASSERT_TRUE(held.writing && held.waiting) << "the reader's window never filled";
    // A few more while a number waits already: each replaces it.
    for (int i = 0; i < 3; ++i) {
        newestExercise = change();
        ASSERT_TRUE(eventually([&] { return streamOf("coachA").waiting >= newestExercise; }));
        ASSERT_EQ(streamOf("coachA").waiting, newestExercise) << "coach A is told of another coach's player";
    }
    EXPECT_GT(streamOf("coachA").coalesced, 0u);
    // The other coach's players go on changing after his last exercise.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(commit("coach2A", {Write::set("players/p2/measurements/n" + std::to_string(i),
                                                fields({{"weight", i}}))}),
                  "ok");
    }
    const std::int64_t newestOfGymA = latestChange();
    ASSERT_TRUE(eventually([&] { return other->reached(newestOfGymA); }));
    ASSERT_GT(newestOfGymA, newestExercise);
    EXPECT_EQ(streamOf("coachA").waiting, newestExercise) << "coach A holds a number he may not read";

    // The newest change coach A may read, as the change feed answers him.
    const auto changed = asDesktop("coachA", [](PgDocuments documents) { return documents.changesSince(0); });
    ASSERT_EQ(changed.lastSequence, newestExercise);

    slow->startReading();
    EXPECT_TRUE(eventually([&] { return slow->reached(newestExercise); }))
        << "the stalled coach gets the newest change he may read";
    ASSERT_TRUE(eventually([&] { return !streamOf("coachA").writing; }));
    const auto heard = slow->heard();
    EXPECT_EQ(heard.back(), newestExercise) << "told a number of another coach's players";
    EXPECT_LT(heard.size(), static_cast<std::size_t>(changes)) << "a backlog rather than the latest number";
    EXPECT_EQ(streamOf("coachA").waiting, std::nullopt);
}

TEST_F(LiveServiceTest, TheServerStopsThoughAReaderDoesNotRead) {
    startServer();
    auto slow =
        std::make_unique<Stream>(m_server->channel(/*smallWindow=*/true), token("coachA"), /*read=*/false);
    ASSERT_TRUE(eventually([&] { return streamOf("coachA").written == 1; }));
    ASSERT_TRUE(fillWindow("coachA").writing);
    m_server->stop();  // returns: the stream that holds a write back is cut
    slow->startReading();
    ASSERT_TRUE(eventually([&] { return slow->ended(); }));
    EXPECT_FALSE(slow->status().ok());
}

TEST_F(LiveServiceTest, ALostListenConnectionEndsInAResyncAndLaterChangesStillArrive) {
    startServer();
    auto coach = listen("coachA");
    auto super = listen("super");
    ASSERT_TRUE(ready(*coach));
    ASSERT_TRUE(ready(*super));
    const std::size_t coachHeard = coach->count();
    const std::size_t superHeard = super->count();

    const int listener = m_server->fanout().listenerPid();
    ASSERT_GT(listener, 0);
    PgConnection::connect(m_project.superuser())
        ->exec("SELECT pg_terminate_backend($1)", {std::to_string(listener)});
    ASSERT_TRUE(eventually([&] { return m_server->fanout().listenerConnections() == 2; }))
        << "the server listens again";
    EXPECT_TRUE(eventually([&] { return coach->count() > coachHeard && super->count() > superHeard; }))
        << "every stream is told to resync";
    EXPECT_TRUE(coach->reached(latestChange()));
    EXPECT_TRUE(super->reached(latestChange()));

    commitInGymA();
    const std::int64_t later = latestChange();
    EXPECT_TRUE(eventually([&] { return coach->reached(later) && super->reached(later); }));
}

TEST_F(LiveServiceTest, AnAnnouncementThatArrivesWhileTheServerChecksItsConnectionIsHeard) {
    server::ChangeFanoutOptions options;
    options.checkAfter = std::chrono::milliseconds(200);
    startServer(options);
    auto coach = listen("coachA");
    ASSERT_TRUE(ready(*coach));

    // The LISTEN connection's server process is held while the server's check of the connection waits on
    // it, and a change is committed meanwhile: the announcement comes in with the check's answer.
    const int listener = m_server->fanout().listenerPid();
    ASSERT_GT(listener, 0);
    ASSERT_EQ(::kill(listener, SIGSTOP), 0);
    struct Resume {
        int pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{listener};
    ASSERT_TRUE(eventually([&] { return m_server->fanout().checkingListener(); }))
        << "the server never checked its connection";
    commitInGymA();
    const std::int64_t latest = latestChange();
    // Meanwhile the coach opens another desktop, on channels the server listens on already: its stream is
    // told where the store stands though the check still waits.
    auto other = listen("coachA");
    EXPECT_TRUE(ready(*other)) << "a new stream waited for the server's check";
    EXPECT_TRUE(other->reached(latest));
    ASSERT_EQ(::kill(listener, SIGCONT), 0);
    EXPECT_TRUE(eventually([&] { return coach->reached(latest); }))
        << "the announcement read with the check's answer is told";
}

TEST_F(LiveServiceTest, TheDesktopsWatchWakesAfterTheServerRestarts) {
    startServer();
    std::atomic<int> wakes{0};
    const std::string coachToken = token("coachA");
    auto live = std::make_shared<remote::LiveStream>();
    auto watch = std::make_unique<remote::RemoteChangeWatch>(
        m_server->channel(), [&] { return coachToken; }, [&] { ++wakes; },
        remote::RemoteChangeWatchOptions{std::chrono::milliseconds(50), std::chrono::milliseconds(500)},
        live);
    ASSERT_TRUE(eventually([&] { return wakes >= 1; })) << "a new watch wakes its owner once";
    EXPECT_TRUE(live->standing);
    commitInGymA();
    ASSERT_TRUE(eventually([&] { return wakes >= 2; }));

    auto stream = listen("coachA");
    ASSERT_TRUE(ready(*stream));
    const int beforeStop = wakes;
    m_server->stop();
    ASSERT_TRUE(eventually([&] { return stream->ended(); }));
    EXPECT_EQ(stream->status().error_code(), grpc::StatusCode::UNAVAILABLE);
    EXPECT_EQ(rpc::fromStatus(stream->status()).code, "unavailable");
    // Its owner, which need not look for changes while the stream stands, is told to look again.
    EXPECT_TRUE(eventually([&] { return wakes > beforeStop && !live->standing; }))
        << "the watch wakes its owner as its stream ends";

    const int beforeRestart = wakes;
    commitInGymA();  // while no server listens: unheard
    m_server->start();
    EXPECT_TRUE(eventually([&] { return wakes > beforeRestart; })) << "the watch wakes its owner once back";
    const int afterRestart = wakes;
    commitInGymA();
    EXPECT_TRUE(eventually([&] { return wakes > afterRestart; })) << "and hears later changes";
    watch.reset();  // cancels its stream and returns
    EXPECT_TRUE(eventually([&] { return m_server->fanout().streamsOf(uid("coachA")).empty(); }));
}

TEST_F(LiveServiceTest, AnAccountsStreamsAreLimited) {
    startServer({.maxStreamsPerUser = 2});
    auto first = listen("coachA");
    auto second = listen("coachA");
    ASSERT_TRUE(ready(*first));
    ASSERT_TRUE(ready(*second));

    auto third = listen("coachA");
    ASSERT_TRUE(eventually([&] { return third->ended(); }));
    EXPECT_EQ(third->status().error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
    EXPECT_EQ(rpc::fromStatus(third->status()).code, "resource-exhausted");
    EXPECT_TRUE(third->heard().empty());

    auto otherAccount = listen("coachB");
    EXPECT_TRUE(ready(*otherAccount)) << "the limit is per account";

    first.reset();
    ASSERT_TRUE(eventually([&] { return m_server->fanout().streamsOf(uid("coachA")).size() == 1; }));
    auto again = listen("coachA");
    EXPECT_TRUE(ready(*again)) << "a closed stream gives its place back";
}

// A desktop that gives up on its stream at once, while the server is still opening it (and writing its first
// announcement), leaves no stream behind: the stream is finished once, by the thread that opens it, and its
// place goes back to the account.
TEST_F(LiveServiceTest, StreamsCancelledWhileOpeningGiveTheirPlacesBack) {
    startServer({.maxStreamsPerUser = 2});
    for (int round = 0; round < 40; ++round)
        Stream cancelled(m_server->channel(), token("coachA"), /*read=*/false);
    ASSERT_TRUE(eventually([&] { return m_server->fanout().streamsOf(uid("coachA")).empty(); }))
        << "a cancelled stream kept its place";
    auto first = listen("coachA");
    auto second = listen("coachA");
    EXPECT_TRUE(ready(*first));
    EXPECT_TRUE(ready(*second));
}

// The server stops while desktops open their streams, some of them given up by their desktops meanwhile:
// every stream ends, whatever moment of its opening the stop reaches it, the server stops, and once started
// again it serves every account its whole number of streams.
TEST_F(LiveServiceTest, StreamsOpeningWhileTheServerStopsEnd) {
    constexpr std::size_t kStreamsPerAccount = 4;
    server::ChangeFanoutOptions options;
    options.maxStreamsPerUser = kStreamsPerAccount;
    startServer(options);
    const std::vector<std::string> names = {"super", "coachA", "playerA", "coachB"};
    const auto openAll = [&] {
        std::vector<std::unique_ptr<Stream>> streams;
        for (std::size_t i = 0; i < kStreamsPerAccount; ++i) {
            for (const auto& name : names)
                streams.push_back(listen(name));
        }
        return streams;
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto streams = openAll();
        for (std::size_t i = round % 5; i < streams.size(); i += 5)
            streams[i].reset();  // its desktop gives it up at once
        m_server->stop();
        for (const auto& stream : streams) {
            if (!stream)
                continue;
            ASSERT_TRUE(eventually([&] { return stream->ended(); })) << "a stream outlived its server";
            EXPECT_FALSE(stream->status().ok());
        }
        m_server->start();
        streams = openAll();
        for (const auto& stream : streams)
            ASSERT_TRUE(ready(*stream));
    }
}

}  // namespace
}  // namespace platform::cloud
