// Who may read and write what through the network's server: two gyms, each with its coach and players, the
// super administrator above them. A coach reads and writes his gym's documents only, a player his own; the
// calls of users of different gyms share the server's one database connection, and none of them acts for
// another.
#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/cloud/rpc/deep_messages.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/store/document_store.h"
#include "tests/platform/cloud/accounts/shared_project.h"
#include "tests/platform/cloud/server/documents_server.h"
#include "tests/support/document_fields.h"

namespace platform::cloud {
namespace {

using testsupport::fields;

const QString kPassword = QStringLiteral("gym-pass-1");

class DocumentRightsTest : public ::testing::Test {
  public:  // the table's attempts reach the users
    void SetUp() override {
        // One connection for every call: the users' calls follow one another on it.
        m_server =
            std::make_unique<servertest::DocumentsServer>(m_project, server::DocumentsServiceOptions{}, 1);
        add("super", "super@torvel.example", "super");
        for (const std::string gym : {"gymA", "gymB"}) {
            const QString domain = QString::fromStdString(gym).toLower() + ".example";
            add("owner" + gym, "owner@" + domain, "owner", gym);
            add("coach" + gym, "coach@" + domain, "coach", gym);
            add("player" + gym, "player@" + domain, "player", gym);
            add("player2" + gym, "player2@" + domain, "player", gym);
        }
        for (const std::string gym : {"gymA", "gymB"}) {
            ASSERT_EQ(commit("super", {Write::set("tenants/" + gym, fields({{"brandName", gym}}))}), "ok");
            ASSERT_EQ(commit("owner" + gym, {Write::set("users/" + m_uids["coach" + gym],
                                                        fields({{"role", "coach"}, {"tenantId", gym}}))}),
                      "ok");
            for (const std::string& player : {"player" + gym, "player2" + gym}) {
                ASSERT_EQ(commit("coach" + gym, {Write::set("players/" + player,
                                                            fields({{"email", m_emails[player]},
                                                                    {"tenantId", gym},
                                                                    {"coachId", m_uids["coach" + gym]}}))}),
                          "ok");
            }
        }
    }

    // An account as the operator makes it, signed in on a desktop of its own that reaches the server.
    void add(const std::string& name, const QString& email, const QString& kind,
             const std::string& gym = {}) {
        m_uids[name] = m_project.seed(email, kPassword, kind, QString::fromStdString(gym)).toStdString();
        m_emails[name] = email.toStdString();
        m_tokens[name] = m_server->signIn(m_project.roleOf(email));
        auto opened = DocumentStore::open(m_server->storeBackend(m_tokens[name]));
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        m_stores[name] = std::move(opened).value();
    }

    std::string get(const std::string& who, const std::string& path) {
        auto document = m_stores.at(who)->getDocument(path);
        if (!document.ok())
            return document.error().code;
        return document->exists ? "ok" : "missing";
    }

    std::string commit(const std::string& who, const std::vector<Write>& writes) {
        auto result = m_stores.at(who)->commit(writes);
        return result.ok() ? "ok" : result.error().code;
    }

    // The ids a query of the whole collection shows `who`.
    std::vector<std::string> seen(const std::string& who, const std::string& collection) {
        auto documents = m_stores.at(who)->runQuery(Query::collection(collection));
        if (!documents.ok())
            return {documents.error().code};
        std::vector<std::string> ids;
        for (const auto& document : *documents)
            ids.push_back(document.id);
        return ids;
    }

    // A Read as `who`'s desktop sends it while its store catches up: the changes since `sequence` and the
    // documents they touched.
    torvel::rpc::ReadReply readChanges(const std::string& who, std::int64_t sequence) {
        torvel::rpc::ReadRequest request;
        request.set_changes_since(sequence);
        request.set_documents_of_changes(true);
        torvel::rpc::ReadReply reply;
        grpc::ClientContext context;
        context.AddMetadata("authorization", "Bearer " + m_tokens.at(who));
        const auto status = rpc::callUnary(
            *m_server->channel(), rpc::methodPath(torvel::rpc::Documents::service_full_name(), "Read"),
            context, request, reply);
        EXPECT_TRUE(status.ok()) << status.error_message();
        return reply;
    }

    accounttest::SharedProject m_project;
    std::unique_ptr<servertest::DocumentsServer> m_server;
    std::map<std::string, std::string> m_tokens;
    std::map<std::string, std::string> m_uids;
    std::map<std::string, std::string> m_emails;
    std::map<std::string, std::unique_ptr<DocumentStore>> m_stores;
};

// What one user tries, and what must come of it.
struct RightCase {
    const char* name;
    std::function<std::string(DocumentRightsTest&)> attempt;
    const char* outcome;
};

class DocumentRights : public DocumentRightsTest, public ::testing::WithParamInterface<RightCase> {};

const RightCase kRights[] = {
    {"CoachReadsHisGymsPlayer",
     [](DocumentRightsTest& t) { return t.get("coachgymA", "players/playergymA"); }, "ok"},
    {"CoachCannotReadAnotherGymsPlayer",
     [](DocumentRightsTest& t) { return t.get("coachgymA", "players/playergymB"); }, "permission-denied"},
    {"CoachCannotReadAnotherGym", [](DocumentRightsTest& t) { return t.get("coachgymB", "tenants/gymA"); },
     "permission-denied"},
    {"CoachCannotChangeAnotherGymsPlayer",
     [](DocumentRightsTest& t) {
         return t.commit("coachgymA", {Write::update("players/playergymB", fields({{"x", 1}}))});
     },
     "permission-denied"},
    {"CoachCannotDeleteAnotherGymsPlayer",
     [](DocumentRightsTest& t) { return t.commit("coachgymA", {Write::remove("players/playergymB")}); },
     "permission-denied"},
    {"CoachCannotMoveHisPlayerToAnotherGym",
     [](DocumentRightsTest& t) {
         return t.commit("coachgymA", {Write::update("players/playergymA", fields({{"tenantId", "gymB"}}))});
     },
     "permission-denied"},
    {"CoachCannotMakeAPlayerInAnotherGym",
     [](DocumentRightsTest& t) {
         return t.commit("coachgymA", {Write::set("players/intruder", fields({{"tenantId", "gymB"}}))});
     },
     "permission-denied"},
    {"PlayerReadsHisOwnRecord",
     [](DocumentRightsTest& t) { return t.get("playergymA", "players/playergymA"); }, "ok"},
    {"PlayerCannotReadAGymMatesRecord",
     [](DocumentRightsTest& t) { return t.get("playergymA", "players/player2gymA"); }, "permission-denied"},
    {"PlayerCannotDeleteAGymMatesRecord",
     [](DocumentRightsTest& t) { return t.commit("playergymA", {Write::remove("players/player2gymA")}); },
     "permission-denied"},
    {"SuperReadsEveryGym", [](DocumentRightsTest& t) { return t.get("super", "players/playergymB"); }, "ok"},
};

TEST_P(DocumentRights, HoldThroughTheServer) {
    EXPECT_EQ(GetParam().attempt(*this), GetParam().outcome);
    // Whatever was refused left every record as it was.
    for (const std::string gym : {"gymA", "gymB"}) {
        auto document = m_stores.at("super")->getDocument("players/player" + gym);
        ASSERT_TRUE(document.ok());
        ASSERT_TRUE(document->exists);
        EXPECT_EQ(document->data.at(EncodableValue("tenantId")), EncodableValue(gym));
        EXPECT_EQ(document->data.count(EncodableValue("x")), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentRights, ::testing::ValuesIn(kRights),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentRightsTest, QueriesShowEachUserHisOwnShareOnly) {
    EXPECT_EQ(seen("coachgymA", "players"), (std::vector<std::string>{"player2gymA", "playergymA"}));
    EXPECT_EQ(seen("coachgymB", "players"), (std::vector<std::string>{"player2gymB", "playergymB"}));
    EXPECT_EQ(seen("playergymA", "players"), (std::vector<std::string>{"playergymA"}));
    EXPECT_EQ(seen("super", "players").size(), 4u);
    // And again in turn, on the server's one connection: nothing of one user's call stays for the next.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(seen("playergymB", "players"), (std::vector<std::string>{"playergymB"}));
        EXPECT_EQ(seen("coachgymA", "players"), (std::vector<std::string>{"player2gymA", "playergymA"}));
    }
}

}  // namespace
}  // namespace platform::cloud

namespace platform::cloud {
namespace {

TEST_F(DocumentRightsTest, AReadsChangedDocumentsAreThoseItsReaderMaySee) {
    const std::int64_t since = readChanges("coachgymA", 0).changes().last_sequence();
    const std::string coach = m_uids["coachgymA"];
    // Changed, and readable.
    ASSERT_EQ(commit("coachgymA", {Write::update("players/playergymA", fields({{"weight", 80}}))}), "ok");
    // Deleted.
    ASSERT_EQ(
        commit("coachgymA", {Write::set("players/gone", fields({{"tenantId", "gymA"}, {"coachId", coach}}))}),
        "ok");
    ASSERT_EQ(commit("coachgymA", {Write::remove("players/gone")}), "ok");
    // Deleted in the coach's gym, then made again in another one: stored, but no longer his to read.
    ASSERT_EQ(
        commit("super", {Write::set("players/moved", fields({{"tenantId", "gymA"}, {"coachId", coach}}))}),
        "ok");
    ASSERT_EQ(commit("super", {Write::remove("players/moved")}), "ok");
    ASSERT_EQ(commit("super", {Write::set("players/moved", fields({{"tenantId", "gymB"}}))}), "ok");

    const auto reply = readChanges("coachgymA", since);
    std::set<std::string> changed(reply.changes().paths().begin(), reply.changes().paths().end());
    EXPECT_EQ(changed, (std::set<std::string>{"players/gone", "players/moved", "players/playergymA"}));
    std::vector<std::string> documents;
    for (const auto& document : reply.change_documents())
        documents.push_back(document.path() + (document.exists() ? "" : " (gone)"));
    EXPECT_EQ(documents, (std::vector<std::string>{"players/gone (gone)", "players/playergymA"}));
}

// Batches sent in one call meet the rules each as if it went alone. An owner may change his gym's document
// but not delete it: of three batches the deletion alone is refused, and the document stays as the last one
// left it. One on another gym's document is refused among his own that land.
TEST_F(DocumentRightsTest, BatchesOfOneCallEachMeetTheRulesAsIfAlone) {
    auto owner = m_server->backend(m_tokens.at("ownergymA"));
    auto outcomes = [&](const std::vector<PendingBatch>& batches) {
        std::vector<std::string> codes;
        auto sent = owner->commitEach(batches);
        if (!sent.ok())
            return std::vector<std::string>{sent.error().code};
        for (const auto& outcome : sent->outcomes)
            codes.push_back(outcome.ok() ? "ok" : outcome.error().code);
        return codes;
    };
    EXPECT_EQ(
        outcomes({{"owner-1", {Write::update("tenants/gymA", fields({{"note", 1}}))}},
                  {"owner-2", {Write::remove("tenants/gymA")}},
                  {"owner-3", {Write::set("tenants/gymA", fields({{"brandName", "gymA"}, {"note", 3}}))}}}),
        (std::vector<std::string>{"ok", "permission-denied", "ok"}));
    EXPECT_EQ(outcomes({{"owner-4", {Write::update("players/playergymB", fields({{"x", 1}}))}},
                        {"owner-5", {Write::update("tenants/gymA", fields({{"note", 5}}))}}}),
              (std::vector<std::string>{"permission-denied", "ok"}));
    auto gym = m_stores.at("super")->getDocument("tenants/gymA");
    ASSERT_TRUE(gym.ok()) << gym.error().message;
    ASSERT_TRUE(gym->exists);
    EXPECT_EQ(gym->data, fields({{"brandName", "gymA"}, {"note", 5}}));
    auto player = m_stores.at("super")->getDocument("players/playergymB");
    ASSERT_TRUE(player.ok());
    EXPECT_EQ(player->data.count(EncodableValue("x")), 0u);
}

// Each reader hears of the changes of his gym, of the network's own documents (no gym) and of his own
// account, wherever it stands, and of nothing else; the administrator of all of them.
TEST_F(DocumentRightsTest, EachReaderHearsOfTheChangesHeMayRead) {
    const std::int64_t since = readChanges("super", 0).changes().last_sequence();
    const std::string ownAccount = "users/" + m_uids["playergymA"];
    ASSERT_EQ(commit("super", {Write::update("tenants/gymA", fields({{"brandName", "A+"}}))}), "ok");
    ASSERT_EQ(commit("super", {Write::update("tenants/gymB", fields({{"brandName", "B+"}}))}), "ok");
    ASSERT_EQ(commit("super", {Write::set("ads/spring", fields({{"title", "Spring offer"}}))}), "ok");
    // The player's account document, as the administrator keeps it under another gym.
    ASSERT_EQ(commit("super", {Write::set(ownAccount, fields({{"role", "player"}, {"tenantId", "gymB"}}))}),
              "ok");

    const std::map<std::string, std::set<std::string>> expected{
        {"super", {"tenants/gymA", "tenants/gymB", "ads/spring", ownAccount}},
        {"ownergymA", {"tenants/gymA", "ads/spring"}},
        {"coachgymA", {"tenants/gymA", "ads/spring"}},
        {"playergymA", {"tenants/gymA", "ads/spring", ownAccount}},
        {"playergymB", {"tenants/gymB", "ads/spring"}},
    };
    for (const auto& [reader, paths] : expected) {
        const auto reply = readChanges(reader, since);
        std::set<std::string> changed(reply.changes().paths().begin(), reply.changes().paths().end());
        EXPECT_EQ(changed, paths) << reader;
    }
}

}  // namespace
}  // namespace platform::cloud
