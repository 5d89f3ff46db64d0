// libFuzzer's target for the network's server: the server's services run in this process on 127.0.0.1 over
// a project database of the throwaway PostgreSQL server (TORVEL_PG_TEST_DIR), with a super administrator
// and a gym's owner, coach and player made as the screens make them. Each input picks a method and who
// calls it, and its remaining bytes go to the server as that call's request, unparsed. A call the server
// does not answer within its deadline, a refused batch that wrote anything, an applied one that is not
// there whole or once, or a call's batches applied out of their order, stops the run as a crash; the store's
// own invariants are checked after each call of queued batches, and at the end. The tests run
// these same entries with a main of their own over the saved corpus in fuzz/corpus/ (tests/fuzz).

#include <grpcpp/grpcpp.h>

#include <QCoreApplication>
#include <QDir>

#include <google/protobuf/stubs/logging.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/batch_checks.h"
#include "fuzz/raw_call.h"
#include "fuzz/server_methods.h"
#include "platform/cloud/rpc/deep_messages.h"
#include "platform/cloud/rpc/torvel.pb.h"
#include "platform/cloud/server/session_store.h"
#include "platform/cloud/server/torvel_server.h"
#include "tests/platform/cloud/server/in_process_server.h"

namespace {

using namespace torvelfuzz;
namespace pb = ::torvel::rpc;
using servertest::InProcessServer;

struct Account {
    std::string email;
    std::string token;
};

struct Fuzzing {
    std::unique_ptr<QCoreApplication> application;
    std::unique_ptr<InProcessServer> server;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<platform::cloud::PgConnection> db;  // the project's database, as its owner
    std::array<Account, kRoles> cast;                   // by Role; None has no account
    int gyms = 0;                                       // gyms made for a cast that lost its accounts
};

Fuzzing* fuzzing = nullptr;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "\n==torvel-fuzz== %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

template <typename Message>
bool parsed(const std::string& bytes, Message& message) {
    grpc::Slice slice(bytes.data(), bytes.size());
    return platform::cloud::rpc::parseMessage(grpc::ByteBuffer(&slice, 1), message);
}

CallOutcome call(Role role, std::size_t method, const std::vector<std::string>& messages) {
    const std::string& token = fuzzing->cast[static_cast<std::size_t>(role)].token;
    CallOutcome outcome = rawCall(fuzzing->channel, kMethods[method], token, messages);
    if (outcome.hung)
        fault(std::string("the server did not answer ") + kMethods[method].path + " within its deadline");
    return outcome;
}

// Whether the session still reaches past the sign-in: not ended, its account neither deleted nor disabled.
bool sessionLives(const std::string& token) {
    if (token.empty())
        return false;
    const CallOutcome outcome =
        rawCall(fuzzing->channel, kMethods[methodIndex("/torvel.rpc.Accounts/CurrentAccount")], token,
                {pb::Empty().SerializeAsString()});
    pb::Account account;
    return outcome.status.ok() && !outcome.replies.empty() && account.ParseFromString(outcome.replies[0]) &&
           !account.disabled();
}

// A new session of the account with `email`, opened on the database as the server opens one after a
// sign-in: the inputs' sign-ins with wrong passwords hold the account's own sign-in back, and an input may
// have changed its password. Empty when the account is gone or disabled.
std::string openSession(const std::string& email) {
    const platform::cloud::server::NewToken token = platform::cloud::server::SessionStore::newToken();
    try {
        auto opened = fuzzing->db->exec(
            "SELECT public.server_open_session(u.role_name, $2, false, 'fuzz') FROM public.app_users u "
            "WHERE u.email = $1 AND u.deleted_at IS NULL AND NOT u.disabled",
            {email, token.hashParam});
        return opened.rows() == 1 ? token.token : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

// Makes the account `email` as `maker` does on his screen; its session, or empty when that was refused.
std::string made(const Account& maker, const std::string& email) {
    pb::CreateAccountRequest request;
    request.set_email(email);
    request.set_password(InProcessServer::kPassword);
    const CallOutcome outcome =
        rawCall(fuzzing->channel, kMethods[methodIndex("/torvel.rpc.Accounts/CreateAccount")], maker.token,
                {request.SerializeAsString()});
    pb::CreateAccountReply reply;
    if (!outcome.status.ok() || outcome.replies.empty() || !reply.ParseFromString(outcome.replies[0])) {
        std::fprintf(stderr, "==torvel-fuzz== cannot make %s: %s\n", email.c_str(),
                     outcome.status.error_message().c_str());
        return {};
    }
    return reply.session().session_token();
}

// A gym of its own with its owner, a coach and a player, made as their screens make them, for a cast that
// lost one of its accounts.
void castGym(const std::string& gym) {
    const Account& admin = fuzzing->cast[static_cast<std::size_t>(Role::Super)];
    Account& owner = fuzzing->cast[static_cast<std::size_t>(Role::Owner)];
    Account& coach = fuzzing->cast[static_cast<std::size_t>(Role::Coach)];
    Account& player = fuzzing->cast[static_cast<std::size_t>(Role::Player)];
    owner = {"owner@" + gym + ".example", {}};
    coach = {"coach@" + gym + ".example", {}};
    player = {"player@" + gym + ".example", {}};
    owner.token = made(admin, owner.email);
    // The gym form: the owner's account, then the gym's document naming him.
    pb::CommitRequest form;
    form.set_batch_id("gym-form-" + gym);
    pb::Write* write = form.add_writes();
    write->set_kind(pb::Write::SET);
    write->set_path("tenants/" + gym);
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"brandName", gym}, {"email", owner.email}}) {
        pb::MapEntry* entry = write->mutable_data()->add_entries();
        entry->mutable_key()->set_string_value(key);
        entry->mutable_value()->set_string_value(value);
    }
    rawCall(fuzzing->channel, kMethods[methodIndex("/torvel.rpc.Documents/Commit")], admin.token,
            {form.SerializeAsString()});
    coach.token = made(owner, coach.email);
    player.token = made(coach, player.email);
}

// Brings the accounts back after a call that may have ended a session, disabled or deleted an account, so
// that the next inputs reach past the sign-in again.
void keepCast() {
    bool lost = false;
    for (std::size_t r = 1; r < kRoles; ++r) {
        Account& account = fuzzing->cast[r];
        if (sessionLives(account.token))
            continue;
        account.token = openSession(account.email);
        lost = lost || (account.token.empty() && static_cast<Role>(r) != Role::Super);
    }
    if (lost && !fuzzing->cast[static_cast<std::size_t>(Role::Super)].token.empty())
        castGym("fuzz" + std::to_string(++fuzzing->gyms));
}

// The paths a batch's writes name, but those the database could not take as text: no commit writes them.
std::vector<std::string> pathsOf(const pb::CommitRequest& batch) {
    std::vector<std::string> paths;
    for (const auto& write : batch.writes()) {
        const std::string& path = write.path();
        if (path.find('\0') == std::string::npos && QString::fromStdString(path).toStdString() == path)
            paths.push_back(path);
    }
    return paths;
}

CommitAnswer answerOf(const pb::CommitReply& reply) {
    return {reply.applied(),
            reply.commit_time().seconds() * 1000000 + reply.commit_time().nanoseconds() / 1000,
            {reply.changed_paths().begin(), reply.changed_paths().end()}};
}

void faultIfBroken(const std::string& what, const grpc::Status& status,
                   const std::vector<std::string>& broken) {
    if (broken.empty())
        return;
    std::string text = what + " (" + status.error_message() + "):";
    for (const auto& b : broken)
        text += "\n  " + b;
    fault(text);
}

// A commit, checked against the database before and after.
void commitChecked(Role role, std::size_t method, const std::vector<std::string>& messages) {
    pb::CommitRequest request;
    std::vector<std::string> paths;
    if (parsed(messages.front(), request))
        paths = pathsOf(request);
    BeforeCommit before;
    try {
        before = beforeCommit(*fuzzing->db, paths);
    } catch (const std::exception& e) {
        fault(std::string("the checks cannot read the store before a commit: ") + e.what());
    }
    const CallOutcome outcome = call(role, method, messages);
    std::optional<CommitAnswer> answer;
    pb::CommitReply reply;
    if (outcome.status.ok()) {
        if (outcome.replies.empty() || !parsed(outcome.replies[0], reply))
            fault("a commit succeeded without a reply that parses");
        answer = answerOf(reply);
    }
    std::vector<std::string> broken;
    try {
        broken = afterCommit(*fuzzing->db, before, answer);
    } catch (const std::exception& e) {
        fault(std::string("the checks cannot read the store after a commit: ") + e.what());
    }
    faultIfBroken("a partial write", outcome.status, broken);
}

// A call of queued batches, checked against the database before and after: each batch applied once and
// whole or not at all, in their order, and the store's invariants.
void commitBatchesChecked(Role role, std::size_t method, const std::vector<std::string>& messages) {
    pb::CommitBatchesRequest request;
    std::vector<std::vector<std::string>> batchPaths;
    std::vector<std::string> allPaths;
    if (parsed(messages.front(), request)) {
        for (const auto& batch : request.batches()) {
            batchPaths.push_back(pathsOf(batch));
            allPaths.insert(allPaths.end(), batchPaths.back().begin(), batchPaths.back().end());
        }
    }
    BeforeCommit before;
    try {
        before = beforeCommit(*fuzzing->db, allPaths);
    } catch (const std::exception& e) {
        fault(std::string("the checks cannot read the store before a call of batches: ") + e.what());
    }
    const CallOutcome outcome = call(role, method, messages);
    std::optional<std::vector<std::optional<CommitAnswer>>> answers;
    if (outcome.status.ok()) {
        pb::CommitBatchesReply reply;
        if (outcome.replies.empty() || !parsed(outcome.replies[0], reply))
            fault("a call of batches succeeded without a reply that parses");
        if (reply.outcomes_size() > request.batches_size())
            fault("a call of batches was answered for more batches than it carried");
        if (reply.outcomes_size() < request.batches_size() && reply.stopped().code().empty())
            fault("a call of batches left batches unanswered without saying why");
        answers.emplace();
        for (const auto& batch : reply.outcomes()) {
            if (batch.has_applied())
                answers->push_back(answerOf(batch.applied()));
            else
                answers->push_back(std::nullopt);
        }
    }
    std::vector<std::string> broken;
    try {
        broken = afterBatches(*fuzzing->db, before, batchPaths, answers);
        if (broken.empty())
            broken = storeInvariants(*fuzzing->db);
    } catch (const std::exception& e) {
        fault(std::string("the checks cannot read the store after a call of batches: ") + e.what());
    }
    faultIfBroken("a call of batches broke the store", outcome.status, broken);
}

void finish() {
    if (!fuzzing)
        return;
    std::vector<std::string> broken;
    try {
        broken = storeInvariants(*fuzzing->db);
    } catch (const std::exception& e) {
        broken.push_back(std::string("the checks cannot read the store: ") + e.what());
    }
    fuzzing->db.reset();
    fuzzing->server.reset();
    if (!broken.empty()) {
        std::fprintf(stderr, "\n==torvel-fuzz== the store's invariants are broken:\n");
        for (const auto& b : broken)
            std::fprintf(stderr, "  %s\n", b.c_str());
        std::fflush(stderr);
        std::_Exit(3);
    }
    std::fprintf(stderr, "==torvel-fuzz== the store's invariants hold\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Every malformed text would be logged by protobuf: the server refuses it, which is all that matters.
    google::protobuf::SetLogHandler(nullptr);
    fuzzing = new Fuzzing;
    fuzzing->application = std::make_unique<QCoreApplication>(*argc, *argv);
    // No rate a fuzzer reaches is refused: every input reaches the method it picks.
    fuzzing->server = std::make_unique<InProcessServer>(
        platform::cloud::server::ConnectionPoolOptions{}, platform::cloud::server::FilesServiceOptions{},
        [](platform::cloud::server::TorvelServerOptions& options) {
            options.callsPerSecondPerUser = 1e9;
            options.callBurstPerUser = 1e9;
            // Uploads are staged beside the target, in its build folder, not in the machine's shared one.
            const QString uploads =
                QCoreApplication::applicationDirPath() + QStringLiteral("/../fuzz-uploads");
            QDir().mkpath(uploads);
            options.uploadsFolder = uploads.toStdString();
        });
    fuzzing->channel = fuzzing->server->channel();
    fuzzing->db = platform::cloud::PgConnection::connect(fuzzing->server->project().superuser());
    const std::array<std::pair<const char*, const char*>, kRoles - 1> cast = {
        {{InProcessServer::kAdmin, "super"},
         {"owner@fuzz.example", "owner"},
         {"coach@fuzz.example", "coach"},
         {"player@fuzz.example", "player"}}};
    for (std::size_t r = 1; r < kRoles; ++r) {
        const auto& [email, kind] = cast[r - 1];
        fuzzing->cast[r] = {email, fuzzing->server->signedIn(email, kind, QStringLiteral("fuzz"))};
    }
    std::atexit(finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t method = data[0] % kMethods.size();
    const Role role = static_cast<Role>(data[1] % kRoles);
    const std::string_view request(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::vector<std::string> messages = kMethods[method].shape == Shape::ClientStream
                                                  ? streamMessages(request)
                                                  : std::vector<std::string>{std::string(request)};
    const std::string_view path = kMethods[method].path;
    const bool commits =
        path == "/torvel.rpc.Documents/Commit" || path == "/torvel.rpc.Documents/CommitBatches";
    if (path == "/torvel.rpc.Documents/Commit")
        commitChecked(role, method, messages);
    else if (path == "/torvel.rpc.Documents/CommitBatches")
        commitBatchesChecked(role, method, messages);
    else
        call(role, method, messages);
    // What may end a session or take an account away: the accounts' calls, and batches (a gym's owner may
    // take a coach off the gym, the super administrator a gym off the network).
    if (path.starts_with("/torvel.rpc.Accounts/") || commits)
        keepCast();
    return 0;
}
