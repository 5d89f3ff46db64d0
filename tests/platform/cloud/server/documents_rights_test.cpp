// Who may read and write what through the network's server: two gyms, each with its coach and players, the
// super administrator above them. A coach reads and writes his gym's documents only, a player his own; the
// calls of users of different gyms share the server's one database connection, and none of them acts for
// another.
#include <gtest/gtest.h>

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
        auto opened = DocumentStore::open(m_server->storeBackend(m_server->signIn(m_project.roleOf(email))));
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

    accounttest::SharedProject m_project;
    std::unique_ptr<servertest::DocumentsServer> m_server;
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
