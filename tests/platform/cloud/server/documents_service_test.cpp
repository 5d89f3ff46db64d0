// The documents service as a desktop reaches it: a batch lands once however often it is sent, the limits of
// a batch and of a document hold, and requests no desktop of ours would send are refused before anything of
// them is written.
#include <gtest/gtest.h>

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QTemporaryDir>

#include "platform/cloud/remote/cached_backend.h"
#include "platform/cloud/rpc/deep_messages.h"
#include "platform/cloud/rpc/record_codec.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/user_call_limit.h"
#include "tests/platform/cloud/accounts/shared_project.h"
#include "tests/platform/cloud/server/documents_server.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"

namespace platform::cloud {
namespace {

namespace pb = torvel::rpc;
using testsupport::fields;

// Each test seeds a super account, starts a server with the default pool of four connections,
// signs that account in, and opens a backend with its token.
class DocumentsServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_project.seed("super@torvel.example", "gym-pass-1", "super");
        m_server = std::make_unique<servertest::DocumentsServer>(m_project);
        m_token = m_server->signIn(m_project.roleOf("super@torvel.example"));
        m_backend = m_server->backend(m_token);
    }

    // One call as the desktop makes it, with the session token unless told otherwise.
    rpc::RpcError call(const char* method, const google::protobuf::MessageLite& request,
                       google::protobuf::MessageLite& reply, const std::string& token) {
        // A ClientContext serves one call only, so each call makes a fresh one.
        grpc::ClientContext context;
        // An empty token sends no authorization header at all, which is the first case of
        // CallsWithoutAKnownSessionAreRefused.
        if (!token.empty())
            context.AddMetadata("authorization", "Bearer " + token);
        // The deadline makes a server that never answers fail the call instead of hanging the
        // test.
        context.set_deadline(std::chrono::system_clock::now() + testsupport::kPatience);
        auto status =
            rpc::callUnary(*m_server->channel(), rpc::methodPath(pb::Documents::service_full_name(), method),
                           context, request, reply);
        // Success is mapped to the code "ok", so every outcome is one string to compare with codes
        // such as "invalid-argument".
        return status.ok() ? rpc::RpcError{"ok", ""} : rpc::fromStatus(status);
    }
    // Picks a reply message whose type matches the method so a successful reply parses; any other
    // method gets Empty. Only the code is returned, and the reply is dropped.
    std::string outcome(const char* method, const google::protobuf::MessageLite& request) {
        pb::Empty ignored;
        pb::CommitReply commit;
        pb::Document document;
        pb::RunQueryReply query;
        google::protobuf::MessageLite* reply = &ignored;
        if (std::string(method) == "Commit")
            reply = &commit;
        else if (std::string(method) == "GetDocument")
            reply = &document;
        else if (std::string(method) == "RunQuery")
            reply = &query;
        return call(method, request, *reply, m_token).code;
    }

    // A failed read is reported as a test failure and counted as absent, so it never passes for a
    // stored document.
    bool exists(const std::string& path) {
        auto document = m_backend->getDocument(path);
        EXPECT_TRUE(document.ok()) << document.error().message;
        return document.ok() && document->exists;
    }

    accounttest::SharedProject m_project;
    std::unique_ptr<servertest::DocumentsServer> m_server;
    std::string m_token;
    std::unique_ptr<RemoteDocumentBackend> m_backend;
};

TEST_F(DocumentsServiceTest, ABatchSentAgainUnderItsIdLandsOnce) {
    // Two writes on one document: changedPaths lists the path once per write, which gives the two
    // equal entries below.
    const std::vector<Write> batch = {
        Write::set("counters/c", fields({{"n", 0}}), true),
        Write::update("counters/c", fields({{"n", field_value::increment(1)}}))};
    auto first = m_backend->commitOnce(batch, "batch-0001");
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((*first)->changedPaths, (std::vector<std::string>{"counters/c", "counters/c"}));
    // The same id again: the reply's optional is empty instead of carrying a second result.
    auto again = m_backend->commitOnce(batch, "batch-0001");
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_FALSE(again->has_value()) << "the batch was applied a second time";
    auto counter = m_backend->getDocument("counters/c");
    ASSERT_TRUE(counter.ok());
    EXPECT_EQ(counter->data, fields({{"n", 1}}));

    // A new id is a new batch, so the same writes land again.
    auto other = m_backend->commitOnce(batch, "batch-0002");
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(other->has_value());
}

// A call of several batches is held to the server's limits: batches per call, writes per call, and its writes
// counted against the account's call rate (each 500 begun as one call), so that it is no way around them.
TEST_F(DocumentsServiceTest, ACallOfSeveralBatchesCountsItsWritesAgainstTheAccountsLimits) {
    // sizes[b] writes go into batch b, whose id is prefix+b, at paths prefix/d<b>-<w>; e.g. {500,
    // 100} with "heavy" gives batch "heavy0" of 500 writes and "heavy1" of 100, all under parent
    // "heavy".
    auto batchesOf = [](std::vector<int> sizes, const std::string& prefix) {
        pb::CommitBatchesRequest request;
        for (std::size_t b = 0; b < sizes.size(); ++b) {
            auto* batch = request.add_batches();
            batch->set_batch_id(prefix + std::to_string(b));
            for (int w = 0; w < sizes[b]; ++w) {
                rpc::encodeWrite(Write::set(prefix + "/d" + std::to_string(b) + "-" + std::to_string(w),
                                            fields({{"n", w}})),
                                 *batch->add_writes());
            }
        }
        return request;
    };
    auto send = [&](const pb::CommitBatchesRequest& request) {
        pb::CommitBatchesReply reply;
        return call("CommitBatches", request, reply, m_token).code;
    };
    // One batch over kMaxBatchesPerCall is refused; {500, 500, 1} keeps every batch within 500
    // writes yet is refused at 1001 writes in the call; an empty request is refused too.
    EXPECT_EQ(send(batchesOf(std::vector<int>(rpc::kMaxBatchesPerCall + 1, 1), "many")), "invalid-argument");
    EXPECT_EQ(send(batchesOf({500, 500, 1}, "large")), "invalid-argument");
    EXPECT_EQ(send(pb::CommitBatchesRequest()), "invalid-argument");

    // Three calls in the account's rate: 100 batches of one write weigh one call, 600 writes two.
    server::UserCallLimit limit(8, {.perSecond = 0.001, .burst = 3});
    // The limit is an option fixed when the service is built, so a new server is started with it.
    // The old session lived in the old server's TestSessions, so the account signs in again.
    m_server.reset();
    m_server = std::make_unique<servertest::DocumentsServer>(
        m_project, server::DocumentsServiceOptions{.callLimit = &limit});
    m_token = m_server->signIn(m_project.roleOf("super@torvel.example"));
    // 100 batches of one write make 100 writes, weighed as one call; {500, 100} makes 600 writes,
    // begun as two calls. Together they use the whole burst of three.
    EXPECT_EQ(send(batchesOf(std::vector<int>(rpc::kMaxBatchesPerCall, 1), "light")), "ok");
    EXPECT_EQ(send(batchesOf({500, 100}, "heavy")), "ok");
    EXPECT_EQ(send(batchesOf({1}, "past")), "resource-exhausted") << "600 writes were counted as one call";
    // 100 documents under "light" and 600 under "heavy" make 700; none under "past" shows the
    // exhausted call wrote nothing.
    auto admin = PgConnection::connect(m_project.superuser());
    EXPECT_EQ(
        std::string(admin->exec("SELECT count(*) FROM docs WHERE parent IN ('light', 'heavy')").text(0, 0)),
        "700");
    EXPECT_EQ(std::string(admin->exec("SELECT count(*) FROM docs WHERE parent = 'past'").text(0, 0)), "0");
}

TEST_F(DocumentsServiceTest, ServerTimeIncrementsAndFieldDeletesApplyOnTheServer) {
    // The second argument is the proposed commit time; {} proposes none.
    ASSERT_TRUE(m_backend->commit({Write::set("things/t", fields({{"n", 1.5}, {"gone", true}}))}, {}).ok());
    auto result =
        m_backend->commit({Write::update("things/t", fields({{"n", field_value::increment(1)},
                                                             {"gone", field_value::deleteField()},
                                                             {"at", field_value::serverTimestamp()}}))},
                          Timestamp{1, 0});
    ASSERT_TRUE(result.ok()) << result.error().message;
    // The proposed Timestamp{1, 0} is one second after the epoch; a commit time past the threshold
    // shows the server used its own clock.
    EXPECT_GT(result->commitTime.seconds, 1'600'000'000) << "the desktop's proposed time was taken";
    auto thing = m_backend->getDocument("things/t");
    ASSERT_TRUE(thing.ok());
    // 1.5 incremented by 1 gives 2.5, "gone" is removed, and "at" holds the commit time the server
    // reported.
    EXPECT_EQ(thing->data, fields({{"n", 2.5}, {"at", result->commitTime}}));
}

// A batch the server refuses, and what it must not leave behind.
struct LimitCase {
    const char* name;
    std::function<std::vector<Write>()> batch;
    const char* code;  // "ok" when the batch lands
};

// A field body of exactly `bytes` letters, used to reach the document and path sizes below.
std::string text(std::size_t bytes) {
    return std::string(bytes, 'x');
}

// `count` set writes on distinct documents, so the case tests the write count alone, with no
// document near its size limit.
std::vector<Write> manyWrites(std::size_t count) {
    std::vector<Write> writes;
    for (std::size_t i = 0; i < count; ++i)
        writes.push_back(
            Write::set("many/d" + std::to_string(i), fields({{"i", static_cast<std::int64_t>(i)}})));
    return writes;
}

// Each case runs on its own fixture, with a new server. Where a large write follows a small
// many/d0, the small document must be absent after a refusal, which shows the batch landed whole
// or not at all.
const LimitCase kLimits[] = {
    {"FiveHundredWritesLand", [] { return manyWrites(500); }, "ok"},
    {"FiveHundredAndOneWritesAreRefused", [] { return manyWrites(501); }, "invalid-argument"},
    {"ADocumentJustUnderOneMebibyteLands",
     [] {
         return std::vector<Write>{Write::set("big/b", fields({{"t", text(1024 * 1024 - 64)}}))};
     },
     "ok"},
    {"ADocumentOverOneMebibyteIsRefused",
     [] {
         return std::vector<Write>{Write::set("many/d0", fields({{"i", 0}})),
                                   Write::set("big/b", fields({{"t", text(1024 * 1024)}}))};
     },
     "invalid-argument"},
    {"ADocumentGrownPastOneMebibyteByAnUpdateIsRefused",
     [] {
         // Each write alone stays under 1 MiB; the update grows big/b to 600 + 600 = 1200 KiB,
         // past the limit.
         return std::vector<Write>{Write::set("many/d0", fields({{"i", 0}})),
                                   Write::set("big/b", fields({{"a", text(600 * 1024)}})),
                                   Write::update("big/b", fields({{"b", text(600 * 1024)}}))};
     },
     "invalid-argument"},
};

class BatchLimits : public DocumentsServiceTest, public ::testing::WithParamInterface<LimitCase> {};

// The batch's first and last paths must both land or both stay absent.
TEST_P(BatchLimits, HoldWholeBatches) {
    auto batch = GetParam().batch();
    pb::CommitRequest request;
    request.set_batch_id("limits");
    for (const auto& write : batch)
        rpc::encodeWrite(write, *request.add_writes());
    ASSERT_EQ(outcome("Commit", request), GetParam().code);
    const bool landed = std::string(GetParam().code) == "ok";
    EXPECT_EQ(exists(batch.front().path), landed);
    EXPECT_EQ(exists(batch.back().path), landed);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchLimits, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// Wraps the integer 1 in `levels` lists, e.g. levels 2 gives [[1]].
pb::Value deepLists(int levels) {
    pb::Value value;
    value.set_int_value(1);
    for (int i = 0; i < levels; ++i) {
        pb::Value outer;
        *outer.mutable_list_value()->add_values() = std::move(value);
        value = std::move(outer);
    }
    return value;
}

// A commit a crafted desktop might send: a harmless first write, then the spoiled one.
struct CraftedCommit {
    const char* name;
    std::function<void(pb::CommitRequest&)> spoil;
};

// Adds one write whose data is a single-entry map with the key "v".
void addWrite(pb::CommitRequest& request, pb::Write::Kind kind, const std::string& path, pb::Value value) {
    auto* write = request.add_writes();
    write->set_kind(kind);
    write->set_path(path);
    auto* entry = write->mutable_data()->add_entries();
    entry->mutable_key()->set_string_value("v");
    *entry->mutable_value() = std::move(value);
}

pb::Value one() {
    pb::Value value;
    value.set_int_value(1);
    return value;
}

// Each entry spoils a request that already holds one harmless write to plain/p: nesting of 140 and
// of 5000 lists, a one-segment path, an empty segment, a 2048-letter segment, a write kind and a
// sentinel kind with no enum value, a value with no kind set, and a missing batch id.
const CraftedCommit kCrafted[] = {
    {"NestedDeeperThanAnyDocument",
     [](pb::CommitRequest& r) { addWrite(r, pb::Write::SET, "x/deep", deepLists(140)); }},
    {"NestedDeeperThanTheParserGoes",
     [](pb::CommitRequest& r) { addWrite(r, pb::Write::SET, "x/deep", deepLists(5000)); }},
    {"OddPath", [](pb::CommitRequest& r) { addWrite(r, pb::Write::SET, "x", one()); }},
    {"EmptySegment", [](pb::CommitRequest& r) { addWrite(r, pb::Write::SET, "x//y/z", one()); }},
    {"PathOfTwoKilobytes",
     [](pb::CommitRequest& r) { addWrite(r, pb::Write::SET, "x/" + text(2048), one()); }},
    {"UnknownKindOfWrite",
     [](pb::CommitRequest& r) { addWrite(r, static_cast<pb::Write::Kind>(9), "x/y", one()); }},
    {"UnknownSentinel",
     [](pb::CommitRequest& r) {
         pb::Value value;
         value.mutable_sentinel_value()->set_kind(static_cast<pb::Sentinel::Kind>(42));
         addWrite(r, pb::Write::UPDATE, "plain/p", value);
     }},
    {"ValueOfNoKind", [](pb::CommitRequest& r) { addWrite(r, pb::Write::SET, "x/y", pb::Value()); }},
    {"NoBatchId", [](pb::CommitRequest& r) { r.clear_batch_id(); }},
};

class CraftedCommits : public DocumentsServiceTest, public ::testing::WithParamInterface<CraftedCommit> {};

// plain/p is written first, so a service that applied writes before checking the whole batch would
// leave it stored.
TEST_P(CraftedCommits, AreRefusedWithoutWritingAnything) {
    pb::CommitRequest request;
    request.set_batch_id("crafted");
    addWrite(request, pb::Write::SET, "plain/p", one());
    GetParam().spoil(request);
    EXPECT_EQ(outcome("Commit", request), "invalid-argument");
    EXPECT_FALSE(exists("plain/p")) << "part of a refused batch was written";
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedCommits, ::testing::ValuesIn(kCrafted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentsServiceTest, CraftedReadsAreRefused) {
    // A collection path, an empty segment and an empty path are all refused before any read.
    for (const std::string path : {"players", "a//b", ""}) {
        pb::GetDocumentRequest get;
        get.set_path(path);
        EXPECT_EQ(outcome("GetDocument", get), "invalid-argument") << path;
    }
    auto prepared = prepareQuery(Query::collection("players").where("age", FilterOp::Greater, 3));
    ASSERT_TRUE(prepared.ok());
    pb::RunQueryRequest query;
    rpc::encodeQuery(*prepared, *query.mutable_query());
    // The untouched query is accepted, so each later refusal comes from the one change made to it.
    EXPECT_EQ(outcome("RunQuery", query), "ok");
    query.mutable_query()->mutable_filters(0)->set_op(static_cast<pb::Filter::Op>(99));
    EXPECT_EQ(outcome("RunQuery", query), "invalid-argument") << "an unknown operator";
    rpc::encodeQuery(*prepared, *query.mutable_query());
    query.mutable_query()->clear_order_bys();
    EXPECT_EQ(outcome("RunQuery", query), "invalid-argument") << "a query with no order";
    query.mutable_query()->Clear();
    rpc::encodeQuery(*prepared, *query.mutable_query());
    // IN is set on a filter whose value is a single number, not a list.
    query.mutable_query()->mutable_filters(0)->set_op(pb::Filter::IN);
    EXPECT_EQ(outcome("RunQuery", query), "invalid-argument") << "membership of a single value";
}

// Both a missing header and an unknown token reach TestSessions::authenticate's refusals.
TEST_F(DocumentsServiceTest, CallsWithoutAKnownSessionAreRefused) {
    pb::GetDocumentRequest request;
    request.set_path("things/t");
    pb::Document reply;
    EXPECT_EQ(call("GetDocument", request, reply, "").code, "unauthenticated");
    EXPECT_EQ(call("GetDocument", request, reply, "no-such-token").code, "unauthenticated");
}

TEST_F(DocumentsServiceTest, OneReadAnswersFromOneMoment) {
    auto start = m_backend->latestChange();
    ASSERT_TRUE(start.ok());
    ASSERT_TRUE(m_backend
                    ->commit({Write::set("players/p1", fields({{"tenantId", "g1"}})),
                              Write::set("players/p2", fields({{"tenantId", "g1"}}))},
                             {})
                    .ok());
    auto prepared = prepareQuery(Query::collection("players").where("tenantId", FilterOp::Equal, "g1"));
    ASSERT_TRUE(prepared.ok());
    // The position to read changes from, the documents to fetch, the queries to run and the
    // queries to count go in one request.
    auto read = m_backend->read({*start, {"players/p1", "players/p3"}, {*prepared}, {*prepared}});
    ASSERT_TRUE(read.ok()) << read.error().message;
    ASSERT_TRUE(read->changes);
    // Both writes since start show; p1 exists and p3 was never written; the query matches p1 and
    // p2, counted as 2.
    EXPECT_EQ(read->changes->paths.size(), 2u);
    ASSERT_EQ(read->documents.size(), 2u);
    EXPECT_TRUE(read->documents[0].exists);
    EXPECT_FALSE(read->documents[1].exists);
    ASSERT_EQ(read->queries.size(), 1u);
    EXPECT_EQ(read->queries[0].size(), 2u);
    EXPECT_EQ(read->counts, std::vector<std::int64_t>{2});
}

// The desktop's offline cache in front of the server: what it saved while the server was out of reach goes
// through the server once it answers, and lands once.
TEST_F(DocumentsServiceTest, TheOfflineCacheSendsWhatItQueuedThroughTheServer) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Nothing listens on port 1: the server is out of reach until the desktop's channel leads to it.
    auto route = std::make_shared<std::shared_ptr<grpc::Channel>>(
        grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials()));
    const std::string token = m_token;
    auto desk = CachedBackend::open(
        folder.filePath("cache.db").toStdString(),
        [route, token] { return RemoteDocumentBackend::factory(*route, [token] { return token; })(); },
        {.retryInterval = std::chrono::milliseconds(0)});
    ASSERT_TRUE(desk.ok()) << desk.error().message;
    EXPECT_FALSE((*desk)->online());
    const std::vector<Write> add = {
        Write::set("counters/c", fields({{"n", field_value::increment(1)}}), true)};
    ASSERT_TRUE((*desk)->commit(add, {}).ok());
    ASSERT_TRUE((*desk)->commit(add, {}).ok());
    // Each commit made while offline is queued as a batch of its own.
    EXPECT_EQ((*desk)->pendingBatches(), 2);
    EXPECT_FALSE(exists("counters/c"));

    *route = m_server->channel();
    auto sent = (*desk)->synchronize();
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    EXPECT_EQ((*desk)->pendingBatches(), 0);
    EXPECT_TRUE((*desk)->online());
    ASSERT_TRUE((*desk)->commit(add, {}).ok());
    auto counter = m_backend->getDocument("counters/c");
    ASSERT_TRUE(counter.ok());
    // Three increments of 1 give 3 only if each of the three batches landed exactly once.
    EXPECT_EQ(counter->data, fields({{"n", 3}})) << "a batch landed other than once";
}

// A session that ends while batches wait (expired, revoked) keeps them queued for the next sign-in: the cache
// says the session ended and sends nothing with it (asking only, now and then, whether the server knows it
// after all); the store the next sign-in opens over the same cache file sends them.
TEST_F(DocumentsServiceTest, TheOfflineCacheKeepsItsQueueForTheNextSessionWhenTheServerForgetsOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string cache = folder.filePath("cache.db").toStdString();
    auto desk = CachedBackend::open(
        cache,
        RemoteDocumentBackend::factory(m_server->channel(),
                                       [] { return std::string("a-session-the-server-forgot"); }),
        {.retryInterval = std::chrono::milliseconds(0)});
    ASSERT_TRUE(desk.ok()) << desk.error().message;
    ASSERT_TRUE((*desk)->commit({Write::set("notes/n", fields({{"text", "kept"}}))}, {}).ok());
    EXPECT_EQ((*desk)->pendingBatches(), 1) << "the batch was dropped with the session";
    EXPECT_FALSE((*desk)->synchronize().ok());
    EXPECT_EQ((*desk)->pendingBatches(), 1);
    const auto status = (*desk)->syncStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->sessionEnded);
    EXPECT_FALSE(status->online);
    // Closes the cache, so the next store can open the same file.
    desk->reset();

    const std::string token = m_server->signIn(m_project.roleOf("super@torvel.example"));
    auto next = CachedBackend::open(
        cache, RemoteDocumentBackend::factory(m_server->channel(), [token] { return token; }),
        {.retryInterval = std::chrono::milliseconds(0)});
    ASSERT_TRUE(next.ok()) << next.error().message;
    auto sent = (*next)->synchronize();
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    EXPECT_EQ((*next)->pendingBatches(), 0);
    // The new session is known, so the ended flag clears once synchronize succeeds.
    EXPECT_FALSE((*next)->syncStatus()->sessionEnded);
    EXPECT_TRUE(exists("notes/n"));
}

// Deletions and applied batches are kept for thirty days: later commits trim what is older, a desktop whose
// position lies before what was trimmed is told to read everything again, and the deletions of gyms and staff
// records, which the accounts' rules read, stay.
TEST_F(DocumentsServiceTest, HistoryPastThirtyDaysIsTrimmedAndReadersFromBeforeItReadEverything) {
    ASSERT_TRUE(m_backend
                    ->commitOnce({Write::set("notes/old", fields({{"n", 1}})),
                                  Write::set("users/gone", fields({{"role", "coach"}}))},
                                 "batch-of-last-month")
                    .ok());
    const auto before = m_backend->latestChange();
    ASSERT_TRUE(before.ok());
    ASSERT_TRUE(m_backend->commit({Write::remove("notes/old"), Write::remove("users/gone")}, {}).ok());
    const auto afterDeletions = m_backend->latestChange();
    ASSERT_TRUE(afterDeletions.ok());
    auto admin = PgConnection::connect(m_project.superuser());
    // Thirty-one days back puts both rows one day past the thirty-day window, so the next commit
    // trims them.
    admin->exec("UPDATE doc_deletes SET deleted_at = deleted_at - interval '31 days'");
    admin->exec("UPDATE doc_applied_batches SET applied_at = applied_at - interval '31 days'");

    ASSERT_TRUE(m_backend->commit({Write::set("notes/new", fields({{"n", 2}}))}, {}).ok());
    auto kept = [&](const std::string& sql) { return std::string(admin->exec(sql).text(0, 0)); };
    // The note's deletion is trimmed; the deletion of users/gone, a staff record, stays.
    EXPECT_EQ(kept("SELECT string_agg(path, ',') FROM doc_deletes"), "users/gone");
    EXPECT_EQ(kept("SELECT count(*) FROM doc_applied_batches WHERE batch_id = 'batch-of-last-month'"), "0");
    auto stale = m_backend->changesSince(*before);
    ASSERT_TRUE(stale.ok());
    // The position from before the trimmed deletion is reported incomplete, so that reader reads
    // everything again.
    EXPECT_FALSE(stale->complete) << "a desktop from before the trimmed deletion would keep its document";
    auto current = m_backend->changesSince(*afterDeletions);
    ASSERT_TRUE(current.ok());
    EXPECT_TRUE(current->complete);
    EXPECT_EQ(current->paths, std::vector<std::string>{"notes/new"});
}

}  // namespace
}  // namespace platform::cloud
