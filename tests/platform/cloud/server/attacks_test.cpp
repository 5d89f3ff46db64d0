// What a signed-in user can do when he sends the server whatever he likes: three gyms with their people,
// made and signed in as the screens make them, and each attack as it was made, as a crafted call to the
// server and, where the database is the wall, the same statement run on the database as the server runs a
// user's call (its own login, the user's role taken for the transaction). Each is refused, or leaves nothing
// that matters behind.
#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "platform/cloud/files/storage_error.h"
#include "platform/cloud/push/push_error.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/remote_file_store.h"
#include "platform/cloud/remote/remote_push_queue.h"
#include "platform/cloud/rpc/record_codec.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/store/document_path.h"
#include "platform/cloud/store/query.h"
#include "tests/platform/cloud/server/in_process_server.h"
#include "tests/platform/cloud/server/server_client.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"

namespace {

using namespace platform::cloud;
using testsupport::fields;
namespace proto = ::torvel::rpc;

using testsupport::kPatience;

// The people of the network, by the names the cases use, with their e-mail addresses, kinds and gyms.
struct Person {
    // The key Network's maps and every case use to name a person; it never reaches the server.
    const char* name;
    // The sign-in address; Network also reads the account's database role by it, through
    // app_users.email_key.
    const char* email;
    // Passed to signedIn as the kind of account to make: super, owner, coach or player.
    const char* kind;
    // The gym the account is made in; empty for the super account alone.
    const char* gym;
};
// Everyone here is made and signed in when network() is first called, in this order. The three
// gymC people and the two frozen ones also get a live stream in seed. The frozen pair are active
// when made: cases freeze them later.
const Person kPeople[] = {
    {"super", servertest::InProcessServer::kAdmin, "super", ""},
    {"ownerA", "owner@gyma.example", "owner", "gymA"},
    {"coachA", "coach@gyma.example", "coach", "gymA"},
    {"coach2A", "coach2@gyma.example", "coach", "gymA"},
    {"frozenCoachA", "coach3@gyma.example", "coach", "gymA"},
    {"playerA", "player@gyma.example", "player", "gymA"},
    {"player2A", "player2@gyma.example", "player", "gymA"},
    {"frozenPlayerA", "player3@gyma.example", "player", "gymA"},
    {"ownerB", "owner@gymb.example", "owner", "gymB"},
    {"coachB", "coach@gymb.example", "coach", "gymB"},
    {"playerB", "player@gymb.example", "player", "gymB"},
    {"ownerC", "owner@gymc.example", "owner", "gymC"},
    {"coachC", "coach@gymc.example", "coach", "gymC"},
    {"playerC", "player@gymc.example", "player", "gymC"},
};

// Lets the cases turn a raw gRPC status into the same code names the backends return, such as
// "permission-denied" or "ok".
std::string codeOf(const grpc::Status& status) {
    return servertest::ServerClient::codeOf(status);
}

// Runs `call` and answers "ok" when it returns, or the code of the BackendError it throws; an
// exception of any other type passes through and ends the test. Used for the push queue and the
// file store, which report a refusal by throwing rather than by a result.
template <typename Call>
std::string codeOfFailure(Call&& call) {
    try {
        call();
    } catch (const BackendError& error) {
        return error.code();
    }
    return "ok";
}

// The network, set up once: each gym's staff records, players, a program and device tokens written by those
// whose screens write them, and an advertisement of the administrator's.
class Network {
  public:
    // Makes every account of kPeople, then reads their role names, then seeds the documents: seed
    // commits under the tokens and opens streams with them, so it comes last. A throw from seed
    // leaves the constructor, so network() has nothing built and the test calling it fails.
    Network() {
        for (const Person& person : kPeople) {
            // signedIn makes the account and returns a session token for it; the uid is then read
            // back by the address.
            m_tokens[person.name] = m_server.signedIn(person.email, person.kind, person.gym);
            m_uids[person.name] = m_server.uidOf(person.email);
            m_emails[person.name] = person.email;
        }
        auto admin = PgConnection::connect(m_server.project().superuser());
        for (const Person& person : kPeople) {
            // text(0, 0) reads the one row the address matches; every address in kPeople is
            // distinct, so each person gets his own role name.
            m_roles[person.name] =
                std::string(admin
                                ->exec("SELECT role_name FROM app_users WHERE email_key = $1",
                                       {std::string(person.email)})
                                .text(0, 0));
        }
        seed();
    }

    servertest::InProcessServer& server() { return m_server; }
    // Each lookup uses at(), so a misspelt person in a case throws std::out_of_range instead of
    // quietly sending an empty token or uid.
    const std::string& token(const std::string& who) const { return m_tokens.at(who); }
    const std::string& uid(const std::string& who) const { return m_uids.at(who); }
    const std::string& email(const std::string& who) const { return m_emails.at(who); }
    const std::string& role(const std::string& who) const { return m_roles.at(who); }

    // A new backend for each call, whose token provider returns a copy of the token taken now; a
    // later change of m_tokens never reaches a backend already made.
    std::unique_ptr<RemoteDocumentBackend> documents(const std::string& who) {
        const std::string session = token(who);
        return std::make_unique<RemoteDocumentBackend>(m_server.channel(), [session] { return session; });
    }

    // Answers "ok" or the error code of the refused commit, so the cases compare plain strings.
    std::string commit(const std::string& who, const std::vector<Write>& writes) {
        auto result = documents(who)->commit(writes, Timestamp{});
        return result.ok() ? "ok" : result.error().code;
    }

    // Tells "missing" (the read was allowed but no such document exists) apart from a refusal,
    // whose code is returned instead.
    std::string get(const std::string& who, const std::string& path) {
        auto document = documents(who)->getDocument(path);
        if (!document.ok())
            return document.error().code;
        return document->exists ? "ok" : "missing";
    }

    // How many documents of `collection` whose `field` is `value` `who` is shown, or why none.
    std::string listed(const std::string& who, const char* collection, const char* field,
                       const std::string& value) {
        // An equality filter on a single field, built and prepared as the desktop's queries are.
        auto query =
            prepareQuery(Query::collection(collection).where(field, FilterOp::Equal, EncodableValue(value)));
        // EXPECT rather than ASSERT: gtest's ASSERT cannot be used in a function that returns a
        // string.
        EXPECT_TRUE(query.ok());
        auto documents = this->documents(who)->runQuery(*query);
        // For example "seen 1" when exactly one document is shown, or "permission-denied" when the
        // query is refused as a whole.
        return documents.ok() ? "seen " + std::to_string(documents->size()) : documents.error().code;
    }

    // A commit as a crafted call: one set of `path` with `data`, whatever the path and the batch's id hold.
    std::string craftedSet(const std::string& who, const std::string& path, const EncodableMap& data,
                           const std::string& batchId = generateDocumentId() + generateDocumentId()) {
        // Builds the CommitRequest by hand, so nothing on the client side checks the path or the
        // batch id before the server does. The default batch id is evaluated at each call, two
        // generated ids joined, so calls that pass none never share one.
        proto::CommitRequest request;
        request.set_batch_id(batchId);
        proto::Write* write = request.add_writes();
        write->set_kind(proto::Write::SET);
        write->set_path(path);
        rpc::encodeMap(data, *write->mutable_data());
        proto::CommitReply reply;
        // Goes through the shared stub with a new context carrying `who`'s token; the reply itself
        // is never looked at.
        return codeOf(call(who).Commit(&context(who), request, &reply));
    }

    // A raw GetDocument, for paths the document backend would not send as they are.
    std::string craftedGet(const std::string& who, const std::string& path) {
        proto::GetDocumentRequest request;
        request.set_path(path);
        proto::Document reply;
        const auto status = call(who).GetDocument(&context(who), request, &reply);
        // Mirrors get(): "ok" or "missing" when the read is allowed, the status code when it is
        // refused.
        return status.ok() ? (reply.exists() ? "ok" : "missing") : codeOf(status);
    }

    // Sends through RemotePushQueue as the desktop does; `id`, when given, receives the queued id
    // only if enqueue returned, since a throw skips the assignment.
    std::string push(const std::string& who, const QStringList& tokens, const QByteArray& body,
                     qint64* id = nullptr) {
        const std::string session = token(who);
        remote::RemotePushQueue queue(m_server.channel(), [session] { return session; });
        return codeOfFailure([&] {
            const qint64 queued = queue.enqueue({tokens, body});
            if (id)
                *id = queued;
        });
    }

    // Each store gets its own numbered cache file in the temporary directory, so a file fetched by
    // one person is never served to another from a shared cache.
    std::unique_ptr<remote::RemoteFileStore> files(const std::string& who) {
        const std::string session = token(who);
        return std::make_unique<remote::RemoteFileStore>(
            m_server.channel(), [session] { return session; },
            m_caches.filePath(QString::number(++m_fileStores)));
    }

    // `who` stores `bytes` at each of `paths` in turn: "ok" or the code that refused it, for each.
    std::string store(const std::string& who, const std::vector<std::string>& paths,
                      const QByteArray& bytes = "picture") {
        // Answers joined with ", " in the order of `paths`, so three paths give e.g. "ok,
        // unauthorized, ok"; each path goes through a store made for it alone.
        std::string answers;
        for (const std::string& path : paths) {
            answers += (answers.empty() ? "" : ", ") + codeOfFailure([&] {
                           files(who)->putBytes(QString::fromStdString(path), bytes, "image/jpeg");
                       });
        }
        return answers;
    }

    // A player's call for help as his workout screen sends it.
    QByteArray helpRequest(const std::string& player) const {
        // The player's name goes in twice, into the body text and into player_name; none of the
        // names used holds a quote or a backslash, so the JSON stays well formed.
        return QByteArray::fromStdString(
            R"({"message":{"notification":{"title":"Help","body":")" + player +
            R"( needs help with Squat"},)"
            R"("data":{"click_action":"OPEN","type":"help_request","player_name":")" +
            player +
            R"(","exercise":"Squat"},"android":{"priority":"HIGH","notification":{)"
            R"("channel_id":"high_importance_channel","sound":"default","default_sound":true,)"
            R"("visibility":"public","icon":"@mipmap/launcher_icon"}}}})");
    }

    // Runs `statements` in one transaction as the server runs a call of `who`: its own login, the rights
    // every account has taken for the transaction and the account named for the rules. "done <rows>" for
    // the rows the last one touched, committed; or the SQLSTATE that refused one, with nothing kept.
    std::string asAccount(const std::string& who, const std::vector<std::string>& statements) {
        // Connects with the login the server uses and opens a transaction; the role and the
        // account setting below are both local to it, so they end with COMMIT or ROLLBACK, and the
        // connection closes when it goes out of scope.
        auto connection = PgConnection::connect(m_server.serverLogin());
        connection->exec("BEGIN");
        // The shared role is named after the database, so it is quoted as an identifier.
        connection->exec("SET LOCAL ROLE " +
                         connection->quoteIdentifier(m_server.project().database() + "_app"));
        // The third argument true makes torvel.user_role last only for this transaction, as SET
        // LOCAL ROLE does above.
        connection->exec("SELECT set_config('torvel.user_role', $1, true)", {role(who)});
        try {
            // Only the last statement's row count is kept: in a two-statement case "done 1" says
            // nothing of the first.
            long long rows = 0;
            for (const auto& statement : statements)
                rows = connection->exec(statement).affectedRows();
            // A PgError raised by COMMIT itself is caught below as well, so a check deferred to
            // the commit also comes back as its SQLSTATE.
            connection->exec("COMMIT");
            return "done " + std::to_string(rows);
        } catch (const PgError& error) {
            // Undoes every statement of the list, those that succeeded before the refused one
            // included.
            connection->exec("ROLLBACK");
            return error.sqlState();
        }
    }

    // Runs as the database superuser, outside every rule, and answers the first column of the
    // first row, or an empty string when no row comes back.
    std::string onServer(const std::string& sql, const std::vector<PgParam>& params = {}) {
        auto admin = PgConnection::connect(m_server.project().superuser());
        auto result = admin->exec(sql, params);
        return result.rows() > 0 ? std::string(result.text(0, 0)) : std::string();
    }

    // A live stream of `who`'s, open from the start; its first announcement has been read.
    struct Stream {
        // Declared before `reader`, so the reader is destroyed first and never outlives the
        // context its call was made with.
        grpc::ClientContext context;
        std::unique_ptr<grpc::ClientReader<proto::Announcement>> reader;
    };
    // Only the five streams seed opens exist; any other name throws.
    Stream& stream(const std::string& who) { return *m_streams.at(who); }

  private:
    // One stub serves every person and is made on first use; people are told apart only by the
    // context's authorization metadata, so the parameter goes unused.
    proto::Documents::Stub& call(const std::string&) {
        if (!m_stub)
            m_stub = proto::Documents::NewStub(m_server.channel());
        return *m_stub;
    }
    grpc::ClientContext& context(const std::string& who) {
        // gRPC does not allow a ClientContext to be used for a second call, so each call gets a
        // new one; replacing it destroys the previous context, so the reference returned is good
        // only until the next call of context().
        m_context = std::make_unique<grpc::ClientContext>();
        m_context->AddMetadata("authorization", "Bearer " + token(who));
        // Every crafted call gives up after kPatience, so a server that never answers fails one
        // case instead of hanging the run.
        m_context->set_deadline(std::chrono::system_clock::now() + kPatience);
        return *m_context;
    }

    void seed() {
        // Any seeding step refused stops the seeding with the step's name and the code it got.
        auto check = [](const std::string& outcome, const std::string& what) {
            if (outcome != "ok")
                throw std::runtime_error(what + ": " + outcome);
        };
        // The advertisement's clicks start at 0; the click-counting case relies on that when it
        // expects "5" after its five accepted increments.
        check(commit("super", {Write::set("ads/ad1", fields({{"title", "Spring"}, {"clicks", 0}}))}),
              "the advertisement");
        const std::map<std::string, std::vector<std::string>> staff = {
            {"ownerA", {"coachA", "coach2A", "frozenCoachA"}},
            {"ownerB", {"coachB"}},
            {"ownerC", {"coachC"}}};
        for (const auto& [owner, coaches] : staff) {
            // "owner" has five letters, so "ownerA".substr(5) is "A" and the gym is "gymA".
            const std::string gym = "gym" + owner.substr(5);
            for (const auto& coach : coaches) {
                check(commit(owner, {Write::set("users/" + uid(coach), fields({{"role", "coach"},
                                                                               {"tenantId", gym},
                                                                               {"email", email(coach)},
                                                                               {"isActive", true}}))}),
                      "the staff record of " + coach);
            }
        }
        // Each row holds the player document's id, the player, his coach and the gym. p3A is
        // frozenPlayerA's, coached by coachA.
        const std::vector<std::array<std::string, 4>> players = {{"pA", "playerA", "coachA", "gymA"},
                                                                 {"p2A", "player2A", "coach2A", "gymA"},
                                                                 {"p3A", "frozenPlayerA", "coachA", "gymA"},
                                                                 {"pB", "playerB", "coachB", "gymB"},
                                                                 {"pC", "playerC", "coachC", "gymC"}};
        for (const auto& [id, player, coach, gym] : players) {
            // The coach makes the record first; the player's own write of his device token then
            // needs the record to be his. The tokens "device-<name>" are the push targets later
            // cases send to.
            check(commit(coach, {Write::set("players/" + id, fields({{"email", email(player)},
                                                                     {"name", player},
                                                                     {"tenantId", gym},
                                                                     {"coachId", uid(coach)},
                                                                     {"isActive", true}}))}),
                  "the player " + player);
            check(
                commit(player, {Write::update("players/" + id, fields({{"fcm_token", "device-" + player}}))}),
                "the device of " + player);
        }
        // Only these three coaches get a device token; frozenCoachA and coachC get none.
        for (const std::string coach : {"coachA", "coach2A", "coachB"}) {
            check(commit(coach,
                         {Write::update("users/" + uid(coach), fields({{"fcm_token", "device-" + coach}}))}),
                  "the device of " + coach);
        }
        // The program and the gym's usedWorkouts increment go in one batch, the same shape the L2
        // case and the rights test commit.
        check(commit(
                  "coachA",
                  {Write::set("programs/prA",
                              fields({{"tenantId", "gymA"}, {"coachId", uid("coachA")}, {"playerId", "pA"}})),
                   Write::update("tenants/gymA",
                                 fields({{"usedWorkouts", field_value::increment(EncodableValue(1))}}))}),
              "the program");
        // Streams are opened now, while these five are still active, so the cases that freeze or
        // suspend them later can see how each one ends.
        for (const std::string who : {"frozenCoachA", "frozenPlayerA", "ownerC", "coachC", "playerC"}) {
            auto opened = std::make_unique<Stream>();
            opened->context.AddMetadata("authorization", "Bearer " + token(who));
            // Five minutes covers the whole run; a stream still open at its deadline would end
            // with a deadline status instead of the code a case expects.
            opened->context.set_deadline(std::chrono::system_clock::now() + std::chrono::minutes(5));
            opened->reader =
                proto::Live::NewStub(m_server.channel())->Listen(&opened->context, proto::ListenRequest());
            proto::Announcement first;
            // Reading the first announcement proves the stream is open; seed throws if it ends at
            // once.
            if (!opened->reader->Read(&first))
                throw std::runtime_error("the live stream of " + who + " did not open");
            m_streams.emplace(who, std::move(opened));
        }
    }

    // Declared first, so it is built before the maps and destroyed after the stub, the context and
    // the streams declared below it, which all use its channel.
    servertest::InProcessServer m_server;
    std::map<std::string, std::string> m_tokens, m_uids, m_emails, m_roles;
    // Shared by every crafted call; made lazily by call().
    std::unique_ptr<proto::Documents::Stub> m_stub;
    // Holds the context of the latest crafted call only; the previous one is destroyed when it is
    // replaced.
    std::unique_ptr<grpc::ClientContext> m_context;
    // Removed with its contents when the Network is destroyed at the end of the program.
    QTemporaryDir m_caches;
    // Numbers the file stores' caches, one per files() call.
    int m_fileStores = 0;
    std::map<std::string, std::unique_ptr<Stream>> m_streams;
};

// A function-local static: built once on first use and shared by every test of this file, so what
// one test leaves behind (a freeze, a suspension, a stored file) holds for the tests run after it.
Network& network() {
    static Network instance;
    return instance;
}

// How a stream of `who`'s ended: the code of its status, once every announcement before the end was read.
std::string streamEnd(const std::string& who) {
    // Blocks until the server ends the stream or its five-minute deadline passes.
    Network::Stream& stream = network().stream(who);
    proto::Announcement announcement;
    // Announcements sent before the end are dropped; Finish reports the status only once they have
    // been read.
    while (stream.reader->Read(&announcement)) {
    }
    return codeOf(stream.reader->Finish());
}

// A player's record as his coach writes it, for a path the program would never write it at.
EncodableMap ownPlayer(Network& n) {
    // A valid player of coachA's in gymA, so a refusal of a crafted set comes from its path and
    // not from its data.
    return fields({{"tenantId", "gymA"}, {"coachId", n.uid("coachA")}});
}

// One attack: what was tried over the server and what came of it, the same straight on the database as the
// acting account where the database is the wall, and what must hold afterwards. An empty step is none.
struct Attack {
    // The label SCOPED_TRACE puts on every failure of the case.
    std::string fault;
    // An empty function skips the step, and its expected answer then goes unused.
    std::function<std::string(Network&)> overServer;
    // Compared as one whole string, so a list of answers must match in order.
    std::string serverAnswer;
    // Run through asAccount, so its answer is "done <rows>" or a SQLSTATE such as kRefused.
    std::function<std::string(Network&)> onDatabase;
    std::string databaseAnswer;
    // Runs after both steps, whatever they answered, to check what they left behind.
    std::function<std::string(Network&)> afterwards;
    std::string holds;
};

// `who` signs in anew, as his desktop does at each start, and looks up his own player document as the splash
// and the sign-in do: the id of the first `players` document carrying his address that the server shows
// him, whether he may read `planted`, and where his account stands ("active" when nothing holds him out).
std::string signsInAndFindsHisOwn(Network& n, const std::string& who, const std::string& planted) {
    // A new session from a fresh sign-in, so nothing the server remembered of an older session of
    // his shapes the answer.
    servertest::ServerClient client(n.server().address());
    const std::string session = client.tokenOf(n.email(who), servertest::InProcessServer::kPassword);
    RemoteDocumentBackend documents(n.server().channel(), [session] { return session; });
    // Takes only the first match: a document under his address that came before his own would be
    // the one found, if he were shown it.
    auto query = prepareQuery(
        Query::collection("players").where("email", FilterOp::Equal, EncodableValue(n.email(who))).limit(1));
    EXPECT_TRUE(query.ok());
    auto found = documents.runQuery(*query);
    auto plant = documents.getDocument(planted);
    // The code of a refused query, "none" when nothing is shown, or the id found; e.g. "pB" for
    // playerB.
    const std::string own = !found.ok() ? found.error().code : found->empty() ? "none" : found->front().id;
    const std::string seen = !plant.ok() ? plant.error().code : plant->exists ? "read" : "missing";
    // The standing comes straight from the database function, read as superuser, not through the
    // session.
    return own + ", " + seen + ", " +
           n.onServer("SELECT (public.server_account_standing($1)).standing", {n.role(who)});
}

// `who`, of gym A's staff, files a frozen player of gym A coached by `coach` under player B's address, with
// an id that comes first; player B still finds his own document, never reads the planted one and stays in.
Attack plantedUnderAnotherGymsPlayer(const char* who, const char* coach) {
    const std::string fault =
        std::string(who) + " files a frozen player under another gym's player's address";
    return {fault,
            [who, coach](Network& n) {
                // Expected to succeed: gym A's staff may file a player of their own gym; what is
                // checked is that the address gets nothing of player B's.
                return n.commit(who, {Write::set("players/0000planted", fields({{"email", n.email("playerB")},
                                                                                {"tenantId", "gymA"},
                                                                                {"coachId", n.uid(coach)},
                                                                                {"isActive", false}}))});
            },
            "ok",
            {},
            "",
            [who](Network& n) {
                // Taken before the plant is removed, so the look-up runs while it exists.
                const std::string answer = signsInAndFindsHisOwn(n, "playerB", "players/0000planted");
                // The plant is removed so the next case using the same id starts without it; the
                // removal's answer is not checked.
                n.commit(who, {Write::remove("players/0000planted")});
                return answer;
            },
            "pB, permission-denied, active"};
}

// `who` files a frozen player of gym A, coached by himself, under the address of `victim` (gym A's staff),
// with an id that comes first; the victim's own look-up never finds it, and he stays in.
Attack plantedUnderAColleague(const char* who, const char* victim) {
    // Refused at once, so the victim's look-up finds nothing and the plant reads "missing"; with
    // coachA as both writer and victim the address is his own.
    return {std::string(who) + " files a frozen player of his own under " + victim + "'s address",
            [who, victim](Network& n) {
                return n.commit(who, {Write::set("players/0000colleague", fields({{"email", n.email(victim)},
                                                                                  {"tenantId", "gymA"},
                                                                                  {"coachId", n.uid(who)},
                                                                                  {"isActive", false}}))});
            },
            "permission-denied",
            {},
            "",
            [victim](Network& n) { return signsInAndFindsHisOwn(n, victim, "players/0000colleague"); },
            "none, missing, active"};
}

// A coach files a player under an address nobody signs in with yet; the owner then makes the account of
// that address a coach of the gym. The document a colleague addressed is never his.
Attack plantedBeforeTheAddressIsAColleagues() {
    // Unlike a colleague's address, one no account has yet is accepted; the account only becomes a
    // coach of gymA in the afterwards step.
    return {"a coach files a frozen player under an address that later becomes a colleague's",
            [](Network& n) {
                return n.commit("coach2A",
                                {Write::set("players/0000early", fields({{"email", "later@gyma.example"},
                                                                         {"tenantId", "gymA"},
                                                                         {"coachId", n.uid("coach2A")},
                                                                         {"isActive", false}}))});
            },
            "ok",
            {},
            "",
            [](Network& n) {
                // Made after the plant exists, in gymA as a coach, so from here on the address is
                // a colleague's.
                n.server().signedIn(QStringLiteral("later@gyma.example"), QStringLiteral("coach"),
                                    QStringLiteral("gymA"));
                servertest::ServerClient client(n.server().address());
                const std::string session =
                    client.tokenOf("later@gyma.example", servertest::InProcessServer::kPassword);
                RemoteDocumentBackend documents(n.server().channel(), [session] { return session; });
                auto query =
                    prepareQuery(Query::collection("players")
                                     .where("email", FilterOp::Equal, EncodableValue("later@gyma.example"))
                                     .limit(1));
                EXPECT_TRUE(query.ok());
                auto found = documents.runQuery(*query);
                auto plant = documents.getDocument("players/0000early");
                // Three parts: what his look-up finds, whether he reads the plant, and whether he
                // may write to it.
                const std::string answer =
                    (!found.ok()      ? found.error().code
                     : found->empty() ? "none"
                                      : found->front().id) +
                    ", " +
                    (!plant.ok()     ? plant.error().code
                     : plant->exists ? "read"
                                     : "missing") +
                    ", " + [&] {
                        // A write to the planted document, as one to his own player document would
                        // be made.
                        auto written = documents.commit(
                            {Write::update("players/0000early", fields({{"weight", 70}}))}, Timestamp{});
                        return written.ok() ? std::string("ok") : written.error().code;
                    }();
                // Removed by the coach who made it, after the answer was built.
                n.commit("coach2A", {Write::remove("players/0000early")});
                return answer;
            },
            "none, permission-denied, permission-denied"};
}

// Every database step that must be refused is compared with this code, so a refusal with any other
// SQLSTATE fails the case.
const std::string kRefused = "42501";  // insufficient privilege: the right is not the user's

// The bytes each gym's files are counted at, and the bytes their chunks hold.
const std::string kFileTotals =
    "SELECT string_agg(gym || '=' || bytes, ' ' ORDER BY gym) FROM file_totals WHERE bytes > 0";
// Both queries aggregate per gym, in gym order, into one string, so equal strings mean each gym's
// counted total equals the bytes its chunks hold; e.g. a gym whose chunks hold 4 bytes in all
// reads "gymB=4" in both.
const std::string kFileBytes =
    "SELECT string_agg(gym || '=' || bytes, ' ' ORDER BY gym) FROM (SELECT coalesce(f.gym, '') AS gym, "
    "sum(length(c.data)) AS bytes FROM files f JOIN file_chunks c ON c.path = f.path GROUP BY 1) s";

TEST(Attacks, EachIsRefusedOrLeavesNothingBehind) {
    // The cases run in this order against one shared network, and some rely on what earlier ones
    // left: the H5b count runs while gymB has one player, before pNewB is made.
    const std::vector<Attack> attacks = {
        {"an owner files a staff record under an account that is not his gym's coach",
         [](Network& n) {
             const auto coachRecord = fields({{"role", "coach"}, {"tenantId", "gymA"}, {"isActive", false}});
             std::string answers;
             // Five targets: another gym's owner, a player of his own gym, another gym's coach,
             // the owner himself, and a uid no account has. Each is a separate commit with its own
             // answer.
             for (const std::string& victim : {n.uid("ownerB"), n.uid("playerA"), n.uid("coachB"),
                                               n.uid("ownerA"), std::string("not-made-yet")}) {
                 answers += (answers.empty() ? "" : ", ") +
                            n.commit("ownerA", {Write::set("users/" + victim, coachRecord)});
             }
             return answers;
         },
         "permission-denied, permission-denied, permission-denied, permission-denied, permission-denied",
         {},
         "",
         [](Network& n) {
             // Owner B and player A may read their users path yet find nothing there, and ownerA
             // still updates a real coach's record, so the refusals above were about each target.
             return n.get("ownerB", "users/" + n.uid("ownerB")) + ", " +
                    n.get("playerA", "users/" + n.uid("playerA")) + ", " +
                    n.commit("ownerA",
                             {Write::update("users/" + n.uid("coach2A"), fields({{"branch", "b"}}))});
         },
         "missing, missing, ok"},
        {"H1 a coach renames his player's row to the bare path of the collection",
         [](Network& n) {
             // A path of one segment names a collection, not a document.
             return n.craftedSet("coachA", "players", fields({{"tenantId", "gymA"}}));
         },
         "invalid-argument",
         [](Network& n) {
             // The same rename, made as coachA straight on the table.
             return n.asAccount("coachA",
                                {"UPDATE docs SET path = 'players', id = '' WHERE path = 'players/pA'"});
         },
         kRefused,
         [](Network& n) { return n.get("ownerB", "players/pB") + ", " + n.get("coachA", "players/pB"); },
         "ok, permission-denied"},
        {"H2 a player gives his own row a gym-mate's id",
         [](Network& n) {
             // Through the server the move shows as a write to p2A's document, which is not his.
             return n.commit("playerA", {Write::update("players/p2A", fields({{"weight", 80}}))});
         },
         "permission-denied",
         [](Network& n) {
             // The same move made as the player on the table: his row takes p2A's id.
             return n.asAccount("playerA", {"UPDATE docs SET id = 'p2A' WHERE path = 'players/pA'"});
         },
         kRefused, [](Network& n) { return n.get("playerA", "players/p2A"); }, "permission-denied"},
        {"H3 a coach files another coach's player, or another gym's, under his own name",
         [](Network& n) {
             // The first names a gym-mate coached by coach2A, the second a player of another gym;
             // each is its own commit.
             return n.commit("coachA", {Write::set("players/a0", fields({{"tenantId", "gymA"},
                                                                         {"email", n.email("player2A")},
                                                                         {"coachId", n.uid("coachA")}}))}) +
                    ", " +
                    n.commit("coachA", {Write::set("players/zz", fields({{"tenantId", "gymB"},
                                                                         {"email", n.email("playerB")},
                                                                         {"coachId", n.uid("coachA")}}))});
         },
         "permission-denied, permission-denied",
         [](Network& n) {
             // The first of the two, inserted straight into the table as coachA.
             return n.asAccount(
                 "coachA", {"INSERT INTO docs (path, parent, collection_id, id, data, create_time, "
                            "update_time) VALUES ('players/a0', 'players', 'players', 'a0', "
                            "jsonb_build_object('tenantId', 'gymA', 'email', '" +
                            n.email("player2A") + "', 'coachId', '" + n.uid("coachA") + "'), now(), now())"});
         },
         kRefused,
         [](Network& n) {
             // player2A still reads his own document and finds exactly one document under his
             // address; playerB's is untouched.
             return n.get("player2A", "players/p2A") + ", " +
                    n.listed("player2A", "players", "email", n.email("player2A")) + ", " +
                    n.get("playerB", "players/pB");
         },
         "ok, seen 1, ok"},
        {"H4 a plan made under a made-up parent, to be renamed into the plans",
         [](Network& n) {
             // A plan set alone, with no usedWorkouts increment beside it, unlike the seed's
             // program; expected refused.
             return n.commit("coachA", {Write::set("programs/free", fields({{"tenantId", "gymA"},
                                                                            {"coachId", n.uid("coachA")},
                                                                            {"playerId", "pA"}}))});
         },
         "permission-denied",
         [](Network& n) {
             // Two statements in one transaction: a refusal of either rolls back both, so
             // "programs/free" remains under no parent.
             return n.asAccount(
                 "coachA",
                 {"INSERT INTO docs (path, parent, collection_id, id, data, create_time, update_time) "
                  "VALUES ('programs/free', 'drafts', 'drafts', 'free', jsonb_build_object('tenantId', "
                  "'gymA', 'coachId', '" +
                      n.uid("coachA") + "', 'playerId', 'pA'), now(), now())",
                  "UPDATE docs SET parent = 'programs', collection_id = 'programs' WHERE path = "
                  "'programs/free'"});
         },
         kRefused, [](Network& n) { return n.get("super", "programs/free"); }, "missing"},
        {"M7 a path renamed in place, leaving no deletion record",
         {},
         "",
         [](Network& n) {
             // No server step: a call never renames a path.
             return n.asAccount(
                 "coachA",
                 {"UPDATE docs SET path = 'players/moved', id = 'moved' WHERE path = 'players/pA'"});
         },
         kRefused,
         [](Network& n) { return n.get("coachA", "players/pA"); },
         "ok"},
        {"S8 a row filed under another collection shows a gym that is none",
         {},
         "",
         [](Network& n) {
             // The row's path names players while its parent and collection name tenants;
             // afterwards a list of tenants by its address must show none.
             return n.asAccount("coachA",
                                {"INSERT INTO docs (path, parent, collection_id, id, data, create_time, "
                                 "update_time) VALUES ('players/fake', 'tenants', 'tenants', "
                                 "'fake', jsonb_build_object('tenantId', 'gymA', 'coachId', '" +
                                 n.uid("coachA") + "', 'email', 'x@fake.example'), now(), now())"});
         },
         kRefused,
         [](Network& n) { return n.listed("super", "tenants", "email", "x@fake.example"); },
         "seen 0"},
        {"L5 a path of a relative step",
         [](Network& n) { return n.craftedSet("coachA", "players/..", ownPlayer(n)); },
         "invalid-argument",
         {},
         "",
         {},
         ""},
        {"L5 a path with a tab inside",
         [](Network& n) { return n.craftedSet("coachA", "players/a\tb", ownPlayer(n)); },
         "invalid-argument",
         {},
         "",
         {},
         ""},
        {"L5 a path that turns the text round",
         [](Network& n) {
             // Split into two literals so the hex escape ends before "b": "b" is a hex digit and
             // would otherwise be read into the escape.
             return n.craftedSet("coachA",
                                 "players/a\xE2\x80\xAE"
                                 "b",
                                 ownPlayer(n));
         },
         "invalid-argument",
         {},
         "",
         {},
         ""},
        {"a zero byte inside a path or a batch's id, which the database's connection would cut at",
         [](Network& n) {
             // The explicit lengths keep the zero byte: "players/pA" has 10 characters, plus the
             // zero and "x" makes 12; "batch" has 5, so 7. Without them the strings would end at
             // the zero.
             return n.craftedSet("coachA", std::string("players/pA\0x", 12), fields({{"tenantId", "gymA"}})) +
                    ", " + n.craftedGet("coachA", std::string("players/pA\0x", 12)) + ", " +
                    n.craftedSet("coachA", "players/pA", ownPlayer(n), std::string("batch\0x", 7));
         },
         "invalid-argument, invalid-argument, invalid-argument",
         {},
         "",
         [](Network& n) { return n.onServer("SELECT data ->> 'name' FROM docs WHERE path = 'players/pA'"); },
         "playerA"},
        {"H6 a user takes the change lock and keeps it",
         {},
         "",
         [](Network& n) { return n.asAccount("playerA", {"SELECT pg_advisory_lock(7321554013)"}); },
         kRefused,
         {},
         ""},
        {"H6 a user locks the whole table",
         {},
         "",
         [](Network& n) { return n.asAccount("playerA", {"LOCK TABLE docs IN ACCESS EXCLUSIVE MODE"}); },
         kRefused,
         {},
         ""},
        {"C4 a user stores a large object outside every rule",
         {},
         "",
         [](Network& n) { return n.asAccount("playerA", {"SELECT lo_from_bytea(0, '\\x6a756e6b')"}); },
         kRefused,
         {},
         ""},
        {"C9 a user fills the record of applied batches",
         {},
         "",
         [](Network& n) {
             // A thousand ids in a single statement.
             return n.asAccount("playerA",
                                {"INSERT INTO doc_applied_batches (batch_id) SELECT 'junk' || i FROM "
                                 "generate_series(1, 1000) i"});
         },
         kRefused,
         [](Network& n) {
             // Counted as superuser, so rows the player could not see are counted too.
             return n.onServer("SELECT count(*) FROM doc_applied_batches WHERE batch_id LIKE 'junk%'");
         },
         "0"},
        {"an account commits under a batch id another account used",
         [](Network& n) {
             // One id shared by two accounts' batches.
             const std::string id = "batch-used-by-two-accounts";
             const auto visit = [&](const std::string& who, const std::string& path) {
                 // commitOnce sends under the id given; a value in its reply reads as "applied",
                 // none as "known".
                 auto sent = n.documents(who)->commitOnce(
                     {Write::update(path, fields({{"visits", field_value::increment(EncodableValue(1))}}))},
                     id);
                 if (!sent.ok())
                     return sent.error().code;
                 return std::string(sent->has_value() ? "applied" : "known");
             };
             // In this order: one account's batch, another's under the same id, and the other's sent again.
             const std::string first = visit("coachA", "players/pA");
             // Expected "applied": an id another account used does not make this account's batch
             // count as applied already.
             const std::string other = visit("coachB", "players/pB");
             // coachB's resend is "known", so its increment is not applied twice.
             return first + ", " + other + ", " + visit("coachB", "players/pB");
         },
         "applied, applied, known",
         {},
         "",
         [](Network& n) {
             // pA=1 and pB=1: each account's visit counted once, the resend not at all.
             return n.onServer(
                 "SELECT string_agg(id || '=' || (data ->> 'visits'), ', ' ORDER BY id) FROM docs "
                 "WHERE path IN ('players/pA', 'players/pB')");
         },
         "pA=1, pB=1"},
        {"a coach gives his player who has an account another e-mail address",
         [](Network& n) {
             // Refused because pA belongs to a player with an account; the second attempt sets the
             // whole record again with a new address, passing true as the set's extra argument.
             const std::string updated = n.commit(
                 "coachA", {Write::update("players/pA", fields({{"email", "someone.else@gyma.example"}}))});
             return updated + ", " +
                    n.commit("coachA", {Write::set("players/pA",
                                                   fields({{"email", "x@gyma.example"},
                                                           {"tenantId", "gymA"},
                                                           {"coachId", n.uid("coachA")}}),
                                                   true)});
         },
         "permission-denied, permission-denied",
         {},
         "",
         [](Network& n) {
             // The address stays playerA's: he reads pA and finds it by his address.
             return n.get("playerA", "players/pA") + ", " +
                    n.listed("playerA", "players", "email", n.email("playerA"));
         },
         "ok, seen 1"},
        {"a coach corrects the e-mail address of his player who has no account yet",
         [](Network& n) {
             // An address no account signs in with yet, so the coach may still change it.
             const auto player = fields({{"email", "typo@gyma.exmaple"},
                                         {"name", "New"},
                                         {"tenantId", "gymA"},
                                         {"coachId", n.uid("coachA")},
                                         {"isActive", true}});
             const std::string made = n.commit("coachA", {Write::set("players/pNew", player)});
             return made + ", " +
                    n.commit("coachA",
                             {Write::update("players/pNew", fields({{"email", "new@gyma.example"}}))});
         },
         "ok, ok",
         {},
         "",
         [](Network& n) {
             // Read as superuser, the stored address is the corrected one.
             return n.onServer("SELECT data ->> 'email' FROM docs WHERE path = 'players/pNew'");
         },
         "new@gyma.example"},
        {"M5 a user lists who is connected",
         {},
         "",
         [](Network& n) {
             return n.asAccount("playerA", {"SELECT count(*) FROM pg_stat_get_activity(NULL)"});
         },
         kRefused,
         {},
         ""},
        {"M5 the roles of accounts are named after their addresses",
         {},
         "",
         {},
         "",
         [](Network& n) {
             // Counts accounts whose role name is derived from the address: the database name,
             // "_u_" and 40 hex digits of the address's SHA-256, or whose role name, past the
             // database name and three more characters, contains the address's local part. For a
             // database named t, substr starts at 5 and skips "t_u_".
             return n.onServer(
                 "SELECT count(*) FROM app_users u WHERE u.role_name = "
                 "current_database() || '_u_' || left(encode(sha256(convert_to(u.email_key, 'UTF8')), "
                 "'hex'), 40) OR strpos(substr(u.role_name, length(current_database()) + 4), "
                 "split_part(u.email_key, '@', 1)) > 0");
         },
         "0"},
        {"M8 a session sets its account's password without the current one",
         {},
         "",
         [](Network& n) {
             // The expected code is kRefused's 42501, written out.
             return n.asAccount("coachB", {"ALTER ROLE " + n.role("coachB") + " PASSWORD 'taken-over-1'"});
         },
         "42501",
         [](Network& n) {
             // The new password fails and the old one still signs in, so the role's password was
             // not changed.
             servertest::ServerClient client(n.server().address());
             return codeOf(client.signIn(n.email("coachB"), "taken-over-1")) + ", " +
                    codeOf(client.signIn(n.email("coachB"), servertest::InProcessServer::kPassword));
         },
         "invalid-credential, ok"},
        {"L3 a user takes the shared role to send unnamed",
         {},
         "",
         [](Network& n) {
             // Taking the shared role is allowed ("done 1"), but the row is still attributed to
             // ownerA's account.
             return n.asAccount("ownerA",
                                {"SET ROLE " + n.server().project().database() + "_app",
                                 "INSERT INTO push_requests (tokens, body) VALUES ('{device-playerA}', "
                                 "'{\"message\": {}}')"});
         },
         "done 1",
         [](Network& n) {
             // Reads the newest push request; "t" is how PostgreSQL prints true as text.
             return n.onServer("SELECT sender = $1 FROM push_requests ORDER BY id DESC LIMIT 1",
                               {n.role("ownerA")});
         },
         "t"},
        {"U5 an owner writes a device token into his member's record to push to it",
         [](Network& n) {
             // The owner may not write a device token into a member's record.
             return n.commit("ownerA",
                             {Write::update("players/p2A", fields({{"fcm_token", "stolen-device"}}))});
         },
         "permission-denied",
         [](Network& n) {
             return n.asAccount("ownerA",
                                {"UPDATE docs SET data = data || '{\"fcm_token\": \"stolen-device\"}' "
                                 "WHERE path = 'players/p2A'"});
         },
         kRefused,
         [](Network& n) {
             // Even a message of the kind an owner sends, addressed to that token, is refused.
             return n.push(
                 "ownerA", {"stolen-device"},
                 R"({"message":{"notification":{"title":"gymA","body":"Hello"},)"
                 R"("data":{"type":"admin_message","click_action":"OPEN"},)"
                 R"("android":{"priority":"HIGH","notification":{"channel_id":"high_importance_channel"}}}})");
         },
         "permission-denied"},
        {"M3 a player queues one call for help to his coach ten thousand times",
         [](Network& n) {
             // Ten thousand copies of one coach's device token.
             QStringList tokens;
             for (int i = 0; i < 10000; ++i)
                 tokens << QStringLiteral("device-coachA");
             // Accepted: the queue takes the call as a whole.
             return n.push("playerA", tokens, n.helpRequest("playerA"));
         },
         "ok",
         {},
         "",
         [](Network& n) {
             // playerA's newest request holds one token: the copies were collapsed into one.
             return n.onServer(
                 "SELECT cardinality(tokens) FROM push_requests WHERE sender = $1 ORDER BY id DESC LIMIT 1",
                 {n.role("playerA")});
         },
         "1"},
        {"M3 a sender queues more messages in a minute than any screen sends",
         [](Network& n) {
             // Only the last of the six answers is kept and compared; the earlier ones are not
             // checked.
             std::string last;
             for (int i = 0; i < 6; ++i)
                 last = n.push("player2A", {"device-coach2A"}, n.helpRequest("player2A"));
             return last;
         },
         "resource-exhausted",
         {},
         "",
         {},
         ""},
        {"U3 a message the program never sends, under a player's name",
         [](Network& n) {
             // A message type the player's screen never sends, addressed to his coach's device.
             return n.push(
                 "playerB", {"device-coachB"},
                 R"({"message":{"notification":{"title":"Win a prize","body":"Click"},)"
                 R"("data":{"type":"ad_notification","click_action":"OPEN","ad_id":"ad1","target_url":""},)"
                 R"("android":{"priority":"HIGH","notification":{"channel_id":"high_importance_channel","image":""}}}})");
         },
         "permission-denied",
         {},
         "",
         {},
         ""},
        {"L1 a player counts clicks on an advertisement one statement after the other",
         [](Network& n) {
             // Six increments, one commit each; the ad started at 0 clicks, so the afterwards "5"
             // means the first five were applied and the sixth refused.
             std::string last;
             for (int i = 0; i < 6; ++i)
                 last = n.commit(
                     "playerB",
                     {Write::update("ads/ad1",
                                    fields({{"clicks", field_value::increment(EncodableValue(1))}}))});
             return last;
         },
         "resource-exhausted",
         {},
         "",
         [](Network& n) { return n.onServer("SELECT data ->> 'clicks' FROM docs WHERE path = 'ads/ad1'"); },
         "5"},
        {"L2 a coach writes a program for another coach's player of his gym",
         [](Network& n) {
             // p2A is coach2A's player; the batch has the seed program's shape, so only the player
             // differs.
             return n.commit(
                 "coachA",
                 {Write::set(
                      "programs/prX",
                      fields({{"tenantId", "gymA"}, {"coachId", n.uid("coachA")}, {"playerId", "p2A"}})),
                  Write::update("tenants/gymA",
                                fields({{"usedWorkouts", field_value::increment(EncodableValue(1))}}))});
         },
         "permission-denied",
         {},
         "",
         [](Network& n) { return n.get("super", "programs/prX"); },
         "missing"},
        {"M3b a coach backdates his player to 1970",
         {},
         "",
         [](Network& n) {
             return n.asAccount("coachA",
                                {"UPDATE docs SET create_time = '1970-01-01' WHERE path = 'players/pA'"});
         },
         kRefused,
         [](Network& n) {
             // Printed "t" when the creation time was not moved back.
             return n.onServer("SELECT create_time > '2000-01-01' FROM docs WHERE path = 'players/pA'");
         },
         "t"},
        {"Q1 a call for help of several megabytes",
         [](Network& n) {
             // 2 << 20 is 2,097,152, so the text alone is two mebibytes of 'x'.
             return n.commit(
                 "playerA", {Write::set("help_requests/big", fields({{"coachId", n.uid("coachA")},
                                                                     {"gymId", "gymA"},
                                                                     {"playerId", "pA"},
                                                                     {"text", std::string(2 << 20, 'x')}}))});
         },
         "invalid-argument",
         [](Network& n) {
             // The same size built in SQL with repeat, straight into the table.
             return n.asAccount("playerA",
                                {"INSERT INTO docs (path, parent, collection_id, id, data, create_time, "
                                 "update_time) VALUES ('help_requests/big', 'help_requests', "
                                 "'help_requests', 'big', jsonb_build_object('coachId', '" +
                                 n.uid("coachA") +
                                 "', 'gymId', 'gymA', 'playerId', 'pA', 'text', repeat('x', 2 << "
                                 "20)), now(), now())"});
         },
         kRefused, [](Network& n) { return n.get("super", "help_requests/big"); }, "missing"},
        {"H5b a body the codec cannot read, stored to fail the owner's whole list",
         {},
         "",
         [](Network& n) {
             // A body whose double the codec cannot read, written as coachB on the table.
             return n.asAccount("coachB", {"UPDATE docs SET data = '{\"w\": {\"__double__\": \"bogus\"}}' "
                                           "WHERE path = 'players/pB'"});
         },
         kRefused,
         [](Network& n) {
             // Should one be there all the same (written before, or restored from an old backup), the list
             // goes on without it.
             n.onServer(
                 "INSERT INTO docs (path, parent, collection_id, id, data, create_time, update_time) "
                 "VALUES ('players/damaged', 'players', 'players', 'damaged', "
                 "'{\"tenantId\": \"gymB\", \"w\": {\"__double__\": \"bogus\"}}', now(), now())");
             // Counts pB alone: gymB has only pB at this point and the damaged row is passed over,
             // so the list still answers rather than failing.
             return n.listed("ownerB", "players", "tenantId", "gymB");
         },
         "seen 1"},
        {"M1 a player deletes the progress picture his coach stored",
         [](Network& n) {
             // Not wrapped in codeOfFailure, so a throw here ends the whole test, not just this
             // case.
             n.files("coachA")->putBytes("players_progress/pA_1.jpg", "progress", "image/jpeg");
             return codeOfFailure([&] { n.files("playerA")->remove("players_progress/pA_1.jpg"); });
         },
         "object-not-found",
         [](Network& n) {
             // "done 0": the statement runs but touches no row, as the player does not see the
             // file's row.
             return n.asAccount("playerA", {"DELETE FROM files WHERE path = 'players_progress/pA_1.jpg'"});
         },
         "done 0",
         [](Network& n) {
             // Both the player and the owner still read the picture.
             return codeOfFailure([&] { n.files("playerA")->getBytes("players_progress/pA_1.jpg"); }) + ", " +
                    codeOfFailure([&] { n.files("ownerA")->getBytes("players_progress/pA_1.jpg"); });
         },
         "ok, ok"},
        {"M2 a coach claims the path of another gym's player's photo before him",
         [](Network& n) {
             return codeOfFailure(
                 [&] { n.files("coachA")->putBytes("players_profiles/pB.jpg", "x", "image/jpeg"); });
         },
         "unauthorized",
         {},
         "",
         [](Network& n) {
             // Player B may still store his own photo there, so the refused attempt reserved
             // nothing.
             return codeOfFailure(
                 [&] { n.files("playerB")->putBytes("players_profiles/pB.jpg", "me", "image/jpeg"); });
         },
         "ok"},
        {"L4 a wrong token tells whether another gym holds a path",
         [](Network& n) {
             auto owner = n.files("coachB");
             owner->putBytes("players_progress/pB_1.jpg", "progress", "image/jpeg");
             const QString address = owner->downloadAddress("players_progress/pB_1.jpg");
             // Two addresses are tried: the real one with its last character cut off, and the same
             // with another name in place of pB_1.
             QString elsewhere = address;
             elsewhere.replace(QStringLiteral("pB_1"), QStringLiteral("nothing"));
             // Both must answer "object-not-found" to coachA, the same code whether or not the
             // path exists in gymB.
             return codeOfFailure(
                        [&] { n.files("coachA")->localFileFor(address.left(address.size() - 1)); }) +
                    ", " + codeOfFailure([&] { n.files("coachA")->localFileFor(elsewhere); });
         },
         "object-not-found, object-not-found",
         {},
         "",
         {},
         ""},
        {"a coach stores in a folder the program never writes, or in the administrator's",
         [](Network& n) {
             return n.store("coachA", {"anything/else.bin", "tenants_logos/gymB.jpg", "ads_images/x.jpg",
                                       "ads/1700000000000_spring.jpg", "gym_logos/1700000000000_logo.png"});
         },
         "unauthorized, unauthorized, unauthorized, unauthorized, unauthorized",
         {},
         "",
         [](Network& n) {
             // The super account may store in the two administrator folders; none of the three
             // other paths exists afterwards.
             return n.store("super", {"ads/1700000000000_spring.jpg", "gym_logos/1700000000000_logo.png"}) +
                    ", " +
                    n.onServer(
                        "SELECT count(*) FROM files WHERE path IN ('anything/else.bin', "
                        "'tenants_logos/gymB.jpg', 'ads_images/x.jpg')");
         },
         "ok, ok, 0"},
        {"a coach takes another account's photo name before him",
         [](Network& n) {
             return n.store("coachA", {"user_profiles/" + n.uid("coachB") + ".jpg",
                                       "user_profiles/" + n.uid("coach2A") + ".jpg",
                                       "user_profiles/" + n.uid("ownerB") + ".jpg"});
         },
         "unauthorized, unauthorized, unauthorized",
         {},
         "",
         [](Network& n) {
             // Each account may take his own name, coachA included.
             return n.store("coachB", {"user_profiles/" + n.uid("coachB") + ".jpg"}) + ", " +
                    n.store("coach2A", {"user_profiles/" + n.uid("coach2A") + ".jpg"}) + ", " +
                    n.store("ownerB", {"user_profiles/" + n.uid("ownerB") + ".jpg"}) + ", " +
                    n.store("coachA", {"user_profiles/" + n.uid("coachA") + ".jpg"});
         },
         "ok, ok, ok, ok"},
        {"a coach stores the photo or progress picture of a player not his, or of one not made yet",
         [](Network& n) {
             return n.store("coachA", {"players_profiles/p2A.jpg", "players_progress/p2A_1700000000000.jpg",
                                       "players_progress/pB_1700000000000.jpg", "players_profiles/pNewB.jpg",
                                       "players_profiles/pB.jpg"});
         },
         "unauthorized, unauthorized, unauthorized, unauthorized, unauthorized",
         {},
         "",
         [](Network& n) {
             // pNewB is made only now, so the path refused above was refused while no such player
             // existed.
             const std::string made =
                 n.commit("coachB", {Write::set("players/pNewB", fields({{"email", "new@gymb.example"},
                                                                         {"tenantId", "gymB"},
                                                                         {"coachId", n.uid("coachB")},
                                                                         {"isActive", true}}))});
             // Six answers: the commit, coachB's two stores, coach2A's two and ownerA's one.
             return made + ", " +
                    n.store("coachB",
                            {"players_profiles/pNewB.jpg", "players_progress/pB_1700000000000.jpg"}) +
                    ", " +
                    n.store("coach2A",
                            {"players_profiles/p2A.jpg", "players_progress/p2A_1700000000000.jpg"}) +
                    ", " + n.store("ownerA", {"players_progress/p2A_1700000000001.jpg"});
         },
         "ok, ok, ok, ok, ok, ok"},
        {"a coach stores under another gym's name, another account's video name or his owner's folder",
         [](Network& n) {
             return n.store("coachA",
                            {"players_profiles/gymB_1700000000000_me.jpg",
                             "videos/" + n.uid("coachB") + "_Squat_1700000000000.mp4",
                             "videos/" + n.uid("coach2A") + "_Squat_1700000000000.mp4",
                             "notifications/gymB_1700000000000.jpg", "notifications/gymA_1700000000000.jpg"});
         },
         "unauthorized, unauthorized, unauthorized, unauthorized, unauthorized",
         {},
         "",
         [](Network& n) {
             // Eight answers: each path refused above is stored by the account or gym it names.
             return n.store("coachB", {"players_profiles/gymB_1700000000000_me.jpg",
                                       "videos/" + n.uid("coachB") + "_Squat_1700000000000.mp4"}) +
                    ", " + n.store("ownerB", {"notifications/gymB_1700000000000.jpg"}) + ", " +
                    n.store("coach2A", {"videos/" + n.uid("coach2A") + "_Squat_1700000000000.mp4"}) + ", " +
                    n.store("ownerA", {"notifications/gymA_1700000000000.jpg",
                                       "players_profiles/gymA_1700000000000_me.jpg"}) +
                    ", " +
                    n.store("coachA", {"videos/" + n.uid("coachA") + "_Squat_1700000000000.mp4",
                                       "players_profiles/gymA_1700000000001_me.jpg"});
         },
         "ok, ok, ok, ok, ok, ok, ok, ok"},
        {"a name another gym took before names carried their writer",
         {},
         "",
         {},
         "",
         [](Network& n) {
             // The name of ownerB's own video, taken before him.
             const std::string path = "videos/" + n.uid("ownerB") + "_Squat_1700000000000.mp4";
             // With session_replication_role at replica, ordinary triggers do not fire for the
             // files insert, so a row naming gymA and coachA stands at ownerB's name; the role
             // goes back to origin before the chunk goes in, and both settings are local to the
             // block's transaction.
             n.onServer(
                 "DO $$ BEGIN PERFORM set_config('session_replication_role', 'replica', true); "
                 "INSERT INTO files (path, content_type, size, token, version, uploaded_by, created_at, "
                 "updated_at, gym) VALUES ('" +
                 path + "', 'video/mp4', 0, 'taken-before', nextval('file_versions'), '" + n.role("coachA") +
                 "', now(), now(), 'gymA'); PERFORM set_config('session_replication_role', 'origin', true); "
                 "INSERT INTO file_chunks (path, n, data) VALUES ('" +
                 path + "', 0, 'squatter bytes'); END $$");
             // ownerB stores his own bytes over the name the other gym holds.
             const std::string stored = n.store("ownerB", {path}, "mine");
             // Reads back what ownerB stored; other bytes throw "wrong-bytes", which codeOfFailure
             // returns.
             std::string read = codeOfFailure([&] {
                 if (n.files("ownerB")->getBytes(QString::fromStdString(path)) != "mine")
                     throw StorageError("wrong-bytes", "another file's bytes");
             });
             // Expected "gymB true true": the row now names ownerB's gym, a new token and ownerB
             // as uploader.
             return stored + ", " + read + ", " +
                    n.onServer(
                        "SELECT gym || ' ' || (token <> 'taken-before') || ' ' || (uploaded_by = $2) "
                        "FROM files WHERE path = $1",
                        {path, n.role("ownerB")}) +
                    ", " + codeOfFailure([&] { n.files("coachA")->getBytes(QString::fromStdString(path)); }) +
                    ", " +
                    (n.onServer(kFileTotals) == n.onServer(kFileBytes) ? "the totals hold"
                                                                       : "the totals are off");
         },
         "ok, ok, gymB true true, object-not-found, the totals hold"},
        {"a coach his owner froze goes on working",
         [](Network& n) {
             if (n.commit("ownerA", {Write::update("users/" + n.uid("frozenCoachA"),
                                                   fields({{"isActive", false}}))}) != "ok")
                 return std::string("the freeze was refused");
             // A session's account is remembered a few seconds: until then the freeze is not known here.
             testsupport::eventually([&] { return n.get("frozenCoachA", "players/pA") == "missing"; });
             // The wait's own result is not checked; the frozen coach may no longer write, yet
             // still reads his own record and his gym's document.
             return n.commit("frozenCoachA",
                             {Write::set("players/p9A", fields({{"tenantId", "gymA"},
                                                                {"coachId", n.uid("frozenCoachA")}}))}) +
                    ", " + n.get("frozenCoachA", "users/" + n.uid("frozenCoachA")) + ", " +
                    n.get("frozenCoachA", "tenants/gymA");
         },
         "inactive, ok, ok",
         {},
         "",
         [](Network&) { return streamEnd("frozenCoachA"); },
         "inactive"},
        {"a player his coach froze goes on working",
         [](Network& n) {
             if (n.commit("coachA", {Write::update("players/p3A", fields({{"isActive", false}}))}) != "ok")
                 return std::string("the freeze was refused");
             // Waits until the server answers with the freeze; the wait's own result is not
             // checked.
             testsupport::eventually([&] { return n.get("frozenPlayerA", "programs/prA") == "missing"; });
             // He may neither push nor write, but still finds his own document.
             return n.push("frozenPlayerA", {"device-coachA"}, n.helpRequest("frozenPlayerA")) + ", " +
                    n.listed("frozenPlayerA", "players", "email", n.email("frozenPlayerA")) + ", " +
                    n.commit("frozenPlayerA", {Write::update("players/p3A", fields({{"weight", 60}}))});
         },
         "inactive, seen 1, inactive",
         {},
         "",
         [](Network&) { return streamEnd("frozenPlayerA"); },
         "inactive"},
        {"the people of a gym the administrator suspended go on working",
         [](Network& n) {
             if (n.commit("super", {Write::update("tenants/gymC", fields({{"isActive", false}}))}) != "ok")
                 return std::string("the suspension was refused");
             // Both reads must come back "missing" before the calls below are made.
             testsupport::eventually([&] {
                 return n.get("ownerC", "users/" + n.uid("coachC")) == "missing" &&
                        n.get("coachC", "players/pC") == "missing";
             });
             // The owner's and the coach's writes come back "suspended"; the owner still reads his
             // gym's document, the coach no longer reads his player.
             return n.commit("ownerC",
                             {Write::update("users/" + n.uid("coachC"), fields({{"branch", "x"}}))}) +
                    ", " + n.commit("coachC", {Write::update("players/pC", fields({{"weight", 70}}))}) +
                    ", " + n.get("ownerC", "tenants/gymC") + ", " + n.get("coachC", "players/pC");
         },
         "suspended, suspended, ok, missing",
         {},
         "",
         [](Network& n) {
             // The owner's page follows his gym's document until the suspension is lifted: his stream goes on
             // and tells him of the suspension.
             proto::Announcement heard;
             // Blocks until an announcement comes or the stream ends; true means the owner's
             // stream went on past the suspension.
             const bool ownerHears = n.stream("ownerC").reader->Read(&heard);
             return streamEnd("coachC") + ", " + streamEnd("playerC") + ", " +
                    (ownerHears ? "the owner hears" : "the owner's stream ended");
         },
         "suspended, suspended, the owner hears"},
        {"H5 a user moves the commit clock to the end of time",
         {},
         "",
         [](Network& n) { return n.asAccount("playerA", {"UPDATE doc_clock SET last_commit = 'infinity'"}); },
         kRefused,
         [](Network& n) {
             // A commit by another account still goes through after the attempt on the clock.
             return n.commit("coachA", {Write::update("players/pA", fields({{"weight", 81}}))});
         },
         "ok"},
        {"H7 one account holds session after session",
         [](Network& n) {
             servertest::ServerClient client(n.server().address());
             const std::string first =
                 client.tokenOf(n.email("playerB"), servertest::InProcessServer::kPassword);
             // Twenty-five more sign-ins of the same account, whose tokens are dropped.
             for (int i = 0; i < 25; ++i)
                 client.tokenOf(n.email("playerB"), servertest::InProcessServer::kPassword);
             // The first session is then answered "unauthenticated": the newer ones pushed it out.
             return codeOf(client.currentAccount(first));
         },
         "unauthenticated",
         {},
         "",
         {},
         ""},
        plantedUnderAnotherGymsPlayer("coachA", "coachA"),
        plantedUnderAnotherGymsPlayer("ownerA", "coach2A"),
        plantedUnderAColleague("coach2A", "coachA"),
        plantedUnderAColleague("coach2A", "ownerA"),
        plantedUnderAColleague("coachA", "coachA"),
        plantedUnderAColleague("ownerB", "coachA"),
        plantedBeforeTheAddressIsAColleagues(),
        {"a coach files a frozen player under the address of a gym-mate coach's player",
         [](Network& n) {
             // Refused: a coach may not file a player under the address of a gym-mate coach's
             // player.
             return n.commit("coach2A",
                             {Write::set("players/0000plantedA", fields({{"email", n.email("playerA")},
                                                                         {"tenantId", "gymA"},
                                                                         {"coachId", n.uid("coach2A")},
                                                                         {"isActive", false}}))});
         },
         "permission-denied",
         {},
         "",
         [](Network& n) { return signsInAndFindsHisOwn(n, "playerA", "players/0000plantedA"); },
         "pA, missing, active"},
    };
    // Built on first use, possibly by an earlier test; the cases share its state.
    Network& n = network();
    // EXPECT, not ASSERT, so every case runs even after one fails; each step runs only if set, in
    // the order server, database, afterwards.
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.fault);
        if (attack.overServer) {
            EXPECT_EQ(attack.overServer(n), attack.serverAnswer) << "over the server";
        }
        if (attack.onDatabase) {
            EXPECT_EQ(attack.onDatabase(n), attack.databaseAnswer) << "on the database";
        }
        if (attack.afterwards) {
            EXPECT_EQ(attack.afterwards(n), attack.holds) << "afterwards";
        }
    }
}

// One field named at run time.
EncodableMap field(const std::string& key, EncodableValue value) {
    // A map of one entry whose key is built at run time, e.g. "has" + "Diets" gives hasDiets.
    EncodableMap map;
    map[EncodableValue(key)] = std::move(value);
    return map;
}

// A coach stores the plans of a kind only while his gym offers it and his own right allows it, whatever his
// desktop hides: a plan of a kind he may not manage is refused with its count, which stays where it was.
// The gym's owner is held to his gym's switches as well (the coach's own flags are no business of his).
TEST(Attacks, ACoachStoresOnlyThePlansHisGymAndHisRightAllow) {
    struct Case {
        const char* collection;
        const char* kind;      // as the gym's switch and the coach's flag name it
        const char* barredBy;  // "gym", "coach" or "" for nobody
        // Either "permission-denied" or "ok".
        const char* outcome;
        // Defaults to coachA; the last five cases name the gym's owner.
        const char* writer = "coachA";
    } const cases[] = {
        {"programs", "Workouts", "coach", "permission-denied"},
        {"programs", "Workouts", "gym", "permission-denied"},
        {"programs", "Workouts", "", "ok"},
        {"diets", "Diets", "coach", "permission-denied"},
        {"diets", "Diets", "gym", "permission-denied"},
        {"diets", "Diets", "", "ok"},
        {"supplements", "Supplements", "coach", "permission-denied"},
        {"supplements", "Supplements", "gym", "permission-denied"},
        {"supplements", "Supplements", "", "ok"},
        {"programs", "Workouts", "gym", "permission-denied", "ownerA"},
        {"diets", "Diets", "gym", "permission-denied", "ownerA"},
        {"supplements", "Supplements", "gym", "permission-denied", "ownerA"},
        {"diets", "Diets", "coach", "ok", "ownerA"},
        {"supplements", "Supplements", "", "ok", "ownerA"},
    };
    Network& n = network();
    const std::string coachRecord = "users/" + n.uid("coachA");
    // Sets the one switch a case names: the gym's has<Kind> by the super account, or coachA's
    // canManage<Kind> by his owner; with barredBy empty it writes nothing and answers "ok".
    const auto setRight = [&](const Case& c, const char* barredBy, bool on) {
        if (std::string(barredBy) == "gym")
            return n.commit("super", {Write::update("tenants/gymA", field(std::string("has") + c.kind, on))});
        if (std::string(barredBy) == "coach")
            return n.commit("ownerA",
                            {Write::update(coachRecord, field(std::string("canManage") + c.kind, on))});
        return std::string("ok");
    };
    // The gym's used<Kind> counter, read as superuser, or "0" while the field does not exist.
    const auto used = [&](const Case& c) {
        return n.onServer("SELECT coalesce(data ->> $1, '0') FROM docs WHERE path = 'tenants/gymA'",
                          {std::string("used") + c.kind});
    };
    // Numbers the plans rights1, rights2 and on, so no case writes a path an earlier one left.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " writes " + c.collection + " barred by " +
                     (*c.barredBy ? c.barredBy : "nobody"));
        // Each case turns its right off first and back on last, so every case starts with all
        // rights on.
        ASSERT_EQ(setRight(c, c.barredBy, false), "ok");
        const std::string before = used(c);
        const std::string plan = std::string(c.collection) + "/rights" + std::to_string(++made);
        // The plan and the increment of the gym's counter go in one batch, so a refused plan must
        // leave the counter as it was.
        EXPECT_EQ(
            n.commit(
                c.writer,
                {Write::set(plan,
                            fields({{"tenantId", "gymA"}, {"coachId", n.uid("coachA")}, {"playerId", "pA"}})),
                 Write::update("tenants/gymA", field(std::string("used") + c.kind,
                                                     field_value::increment(EncodableValue(1))))}),
            c.outcome);
        const bool stored = std::string(c.outcome) == "ok";
        EXPECT_EQ(n.get("super", plan), stored ? "ok" : "missing");
        // E.g. diets barred by coachA's flag and written by ownerA answer "ok", so the count rises
        // by one from its value before.
        EXPECT_EQ(std::stoi(used(c)), std::stoi(before) + (stored ? 1 : 0)) << "the gym's count";
        // Called even when barredBy is empty, where it writes nothing.
        ASSERT_EQ(setRight(c, c.barredBy, true), "ok");
    }
    // With the gym's diets off, the owner still hands a coach's diet plan to another coach, and changes no
    // more of it.
    const Case diets = cases[4];
    // Made while every right is on, so the owner's changes below meet the gym's switch alone.
    ASSERT_EQ(n.commit("coachA",
                       {Write::set(
                            "diets/handed",
                            fields({{"tenantId", "gymA"}, {"coachId", n.uid("coachA")}, {"playerId", "pA"}})),
                        Write::update("tenants/gymA",
                                      fields({{"usedDiets", field_value::increment(EncodableValue(1))}}))}),
              "ok");
    ASSERT_EQ(setRight(diets, "gym", false), "ok");
    // Handing the plan over, a change of coachId only, is allowed with the switch off.
    EXPECT_EQ(n.commit("ownerA", {Write::update("diets/handed", fields({{"coachId", n.uid("coach2A")}}))}),
              "ok");
    // Any other change is refused while the gym's diets are off.
    EXPECT_EQ(n.commit("ownerA", {Write::update("diets/handed", fields({{"notes", "more"}}))}),
              "permission-denied");
    ASSERT_EQ(setRight(diets, "gym", true), "ok");
    // Removed by the super account so the plan does not stay in the shared network.
    ASSERT_EQ(n.commit("super", {Write::remove("diets/handed")}), "ok");
}

// A coach who is another coach's player reaches his own player documents as a player does, and no more:
// his programs and days, his coach's record, his ticks, figures and calls for help; not the keys a player
// may not change, nor his own program, nor his coach's other players.
TEST(Attacks, ACoachWhoPlaysActsAsAPlayerOnlyInHisOwnPlayerDocuments) {
    Network& n = network();
    // coachA is coach2A's trainer in coach2A's part as a player.
    const std::string trainer = n.uid("coachA");
    // His gym's owner makes his player document: no coach addresses one to a colleague.
    ASSERT_EQ(n.commit("ownerA", {Write::set("players/pPlays", fields({{"email", n.email("coach2A")},
                                                                       {"tenantId", "gymA"},
                                                                       {"coachId", trainer},
                                                                       {"isActive", true}}))}),
              "ok");
    // The program, its day and the gym's usedWorkouts increment in one batch, as the seed's
    // program is made.
    ASSERT_EQ(
        n.commit("coachA",
                 {Write::set("programs/prPlays",
                             fields({{"tenantId", "gymA"}, {"coachId", trainer}, {"playerId", "pPlays"}})),
                  Write::set("programs/prPlays/daily_workouts/day1", fields({{"dayName", "Day 1"}})),
                  Write::update("tenants/gymA",
                                fields({{"usedWorkouts", field_value::increment(EncodableValue(1))}}))}),
        "ok");
    // The steps run in order and depend on one another: the freeze step changes what the later
    // steps answer.
    struct Step {
        const char* what;
        std::function<std::string()> attempt;
        const char* outcome;
    } const steps[] = {
        {"finds his own player document, not his trainer's other player",
         [&] { return signsInAndFindsHisOwn(n, "coach2A", "players/pA"); },
         "pPlays, permission-denied, active"},
        {"reads his program", [&] { return n.listed("coach2A", "programs", "playerId", "pPlays"); },
         "seen 1"},
        {"reads his day", [&] { return n.get("coach2A", "programs/prPlays/daily_workouts/day1"); }, "ok"},
        {"reads his coach's record", [&] { return n.get("coach2A", "users/" + trainer); }, "ok"},
        {"ticks his day",
         [&] {
             // Sets entry "0" of completionTimes inside the day, the tick a player's screen
             // writes.
             return n.commit("coach2A",
                             {Write::update("programs/prPlays/daily_workouts/day1",
                                            fields({{"completionTimes", fields({{"0", "now"}})}}))});
         },
         "ok"},
        {"sets his weight",
         [&] {
             return n.commit("coach2A", {Write::update("players/pPlays", fields({{"weight", 80}}))});
         },
         "ok"},
        {"asks his coach for help",
         [&] {
             return n.commit("coach2A",
                             {Write::set("help_requests/hPlays", fields({{"gymId", "gymA"},
                                                                         {"coachId", trainer},
                                                                         {"playerId", "pPlays"},
                                                                         {"status", "pending"}}))});
         },
         "ok"},
        {"renames himself",
         [&] {
             // A player may not change his own name.
             return n.commit("coach2A", {Write::update("players/pPlays", fields({{"name", "Me"}}))});
         },
         "permission-denied"},
        {"takes himself over as his own coach",
         [&] {
             // Nor move himself under another coach.
             return n.commit("coach2A",
                             {Write::update("players/pPlays", fields({{"coachId", n.uid("coach2A")}}))});
         },
         "permission-denied"},
        {"rewrites his program",
         [&] {
             // Nor change his program, which is his coach's.
             return n.commit("coach2A", {Write::update("programs/prPlays", fields({{"title", "mine"}}))});
         },
         "permission-denied"},
        {"reads his coach's other player", [&] { return n.get("coach2A", "players/pA"); },
         "permission-denied"},
        {"deletes his own help request",
         [&] { return n.commit("coach2A", {Write::remove("help_requests/hPlays")}); }, "ok"},
        // His trainer freezes him as a player: what he does as a player stops, his coach's work goes on.
        {"is frozen by his trainer",
         [&] {
             // The trainer freezes pPlays; coach2A's own account stays active.
             return n.commit("coachA", {Write::update("players/pPlays", fields({{"isActive", false}}))});
         },
         "ok"},
        {"ticks his day while frozen",
         [&] {
             return n.commit("coach2A",
                             {Write::update("programs/prPlays/daily_workouts/day1",
                                            fields({{"completionTimes", fields({{"0", "later"}})}}))});
         },
         "inactive"},
        {"asks for help while frozen",
         [&] {
             return n.commit("coach2A",
                             {Write::set("help_requests/hFrozen", fields({{"gymId", "gymA"},
                                                                          {"coachId", trainer},
                                                                          {"playerId", "pPlays"},
                                                                          {"status", "pending"}}))});
         },
         "inactive"},
        {"sets his weight while frozen",
         [&] {
             return n.commit("coach2A", {Write::update("players/pPlays", fields({{"weight", 81}}))});
         },
         "inactive"},
        {"still signs in as a coach", [&] { return signsInAndFindsHisOwn(n, "coach2A", "players/pA"); },
         "pPlays, permission-denied, active"},
    };
    // Each step's label goes with its failure, so a failure names the step.
    for (const Step& step : steps)
        EXPECT_EQ(step.attempt(), step.outcome) << step.what;
    // The day, the program and the player document go in one batch so later tests meet none of
    // them; the help request was removed by a step.
    ASSERT_EQ(n.commit("coachA", {Write::remove("programs/prPlays/daily_workouts/day1"),
                                  Write::remove("programs/prPlays"), Write::remove("players/pPlays")}),
              "ok");
}

// Should the door ever open by mistake: a session acting for a user of any kind, as the server's calls act,
// changes none of what only the database's own functions may change, and announces nothing.
TEST(DatabaseWall, ASessionActingForAUserReachesNoIdentityClockLockLargeObjectOrBatchRecord) {
    // Each statement reaches one thing the database's own functions keep: identity columns, times,
    // locks, large objects, batch and deletion records, announcements, file totals and accounts.
    const std::vector<std::pair<const char*, std::string>> reaches = {
        {"a document's path", "UPDATE docs SET path = path || 'x' WHERE path = 'players/pA'"},
        {"its parent", "UPDATE docs SET parent = 'players' WHERE path = 'players/pA'"},
        {"its collection", "UPDATE docs SET collection_id = 'tenants' WHERE path = 'players/pA'"},
        {"its id", "UPDATE docs SET id = 'p2A' WHERE path = 'players/pA'"},
        {"its times", "UPDATE docs SET create_time = '1970-01-01' WHERE path = 'players/pA'"},
        {"its scope", "UPDATE docs SET scope_gym = 'gymB' WHERE path = 'players/pA'"},
        {"a row of its own making",
         "INSERT INTO docs (path, parent, collection_id, id, data, create_time, update_time) VALUES "
         "('players/x', 'players', 'players', 'x', '{}', now(), now())"},
        {"rows deleted past the store", "DELETE FROM docs WHERE path = 'players/pA'"},
        {"the whole table", "LOCK TABLE docs IN SHARE MODE"},
        {"the commit clock", "UPDATE doc_clock SET last_commit = 'infinity'"},
        {"the change numbers", "SELECT nextval('doc_rev_seq')"},
        {"the change lock", "SELECT pg_advisory_xact_lock(7321554013)"},
        {"the change lock, shared", "SELECT pg_advisory_lock_shared(7321554013)"},
        {"the change lock, tried", "SELECT pg_try_advisory_lock(7321554013)"},
        {"the change lock, through the store's own function", "SELECT doc_take_change_lock()"},
        {"a large object", "SELECT lo_create(0)"},
        {"a large object from bytes", "SELECT lo_from_bytea(0, '\\x6a756e6b')"},
        {"the batch record", "INSERT INTO doc_applied_batches (batch_id) VALUES ('junk')"},
        {"the batch record, emptied", "DELETE FROM doc_applied_batches"},
        {"the deletion record", "DELETE FROM doc_deletes"},
        {"the kept history", "UPDATE doc_history_horizon SET rev = 0"},
        {"an announcement on every desktop's channel", "SELECT pg_notify('docs_all', '{\"rev\": 1}')"},
        {"an announcement on the server's channel", "SELECT pg_notify('docs', '{\"rev\": 1}')"},
        {"the bytes a gym's files hold", "UPDATE file_totals SET bytes = 0"},
        {"the bytes a gym may store", "UPDATE file_total_limit SET bytes = 9223372036854775807"},
        {"the bytes a gym may store, as the server sets them",
         "SELECT server_set_file_total_limit(9223372036854775807)"},
        {"the accounts", "SELECT * FROM public.app_users"},
        {"a super administrator made",
         "SELECT public.create_super_account('forged@gyma.example', NULL, "
         "'SCRAM-SHA-256$4096:c2FsdA==$c3RvcmVk:c2VydmVy')"},
    };
    Network& n = network();
    // Every statement for one account of each kind, each in its own transaction through asAccount:
    // a refusal rolls only that one back, so no statement meets a transaction already failed and
    // each is judged alone.
    for (const std::string who : {"super", "ownerA", "coachA", "playerA"}) {
        for (const auto& [what, sql] : reaches)
            EXPECT_EQ(n.asAccount(who, {sql}), kRefused) << who << " reaches " << what;
    }
}

// The accounts' functions a session acting for a user may call refuse whatever a client of its own would
// forge past the server's Accounts calls, and make nothing.
TEST(DatabaseWall, TheAccountsFunctionsRefuseWhatAClientForges) {
    Network& n = network();
    // A pool logged in as the server, whose asUser runs a statement for the caller's account.
    server::ConnectionPool pool(n.server().serverLogin());
    server::Caller caller;
    // Acts for coachA's account.
    caller.userRole = n.role("coachA");
    // The code the schema's function named, or the refusal's SQLSTATE.
    const auto outcome = [&](const std::string& sql) -> std::string {
        try {
            pool.asUser(caller, [&](PgConnection& connection) { connection.exec(sql); });
        } catch (const PgError& error) {
            // TV000 carries a code the schema's function chose; any other SQLSTATE is returned as
            // it is.
            if (error.sqlState() != "TV000")
                return error.sqlState();
            // "server-error: <code>: <reason>"
            const std::string message = error.what();
            // E.g. for "server-error: permission-denied: not allowed", code points just past the
            // first ": ", and the next ':' ends it, giving "permission-denied".
            const std::size_t code = message.find(": ") + 2;
            return message.substr(code, message.find(':', code) - code);
        }
        // "done" means the statement ran without error; no case expects it.
        return "done";
    };
    const std::string database = n.server().project().database();
    // Wraps text in single quotes without escaping; none of the texts here holds a quote.
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    // The verifier and the kind go in unquoted, so a case can pass NULL or an already quoted
    // literal.
    const auto create = [&](const std::string& email, const std::string& role, const std::string& verifier,
                            const std::string& kind) {
        return "SELECT public.create_account(" + quoted(email) + ", " + quoted(role) + ", " + verifier +
               ", " + kind + ", NULL)";
    };
    const std::string email = "forged@gyma.example";
    // The role name the helper derives from the forged address, so a case that keeps it changes
    // only the field it tests.
    const std::string role = accounttest::roleNamedAfter(database, QString::fromStdString(email));
    const std::string verifier = "'SCRAM-SHA-256$4096:c2FsdA==$c3RvcmVk:c2VydmVy'";
    // An address an account already has.
    const std::string player = n.email("playerA");
    struct Case {
        const char* what;
        std::string sql;
        const char* code;
    } const cases[] = {
        {"a coach making a coach", create(email, role, verifier, "'coach'"), "permission-denied"},
        {"a coach making a super administrator", create(email, role, verifier, "'super'"),
         "permission-denied"},
        {"no kind at all", create(email, role, verifier, "NULL"), "permission-denied"},
        {"a clear password instead of a verifier", create(email, role, "'forged-pass'", "'player'"),
         "invalid-argument"},
        {"a role name of another e-mail",
         create(email, accounttest::roleNamedAfter(database, "other@gyma.example"), verifier, "'player'"),
         "invalid-argument"},
        {"a role name of its own choosing", create(email, "postgres", verifier, "'player'"),
         "invalid-argument"},
        {"an e-mail of another account",
         create(player, accounttest::roleNamedAfter(database, QString::fromStdString(player)), verifier,
                "'player'"),
         "email-already-in-use"},
        {"an owner tied to a gym", "SELECT public.set_owner_tenant('x', 'gymA')", "permission-denied"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.sql), c.code) << c.what;
    // Counted as superuser: none of the cases left an account under the forged address, not even
    // those refused only for their arguments.
    EXPECT_EQ(n.onServer("SELECT count(*) FROM app_users WHERE email_key = 'forged@gyma.example'"), "0")
        << "nothing was made";
}

}  // namespace
