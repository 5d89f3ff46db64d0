// libFuzzer's target for the network's server: the server's services run in this process on 127.0.0.1 over
// a project database of the throwaway PostgreSQL server (TORVEL_PG_TEST_DIR), with a super administrator
// and a gym's owner, coach and player made as the screens make them. Each input picks a method and who
// calls it, and its remaining bytes go to the server as that call's request, unparsed. A call the server
// does not answer within its deadline, a refused batch that wrote anything, or an applied one that is not
// there whole, stops the run as a crash; at the end the store's own invariants are checked.

#include <grpcpp/grpcpp.h>

#include <QCoreApplication>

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
#include "platform/cloud/server/torvel_server.h"
#include "tests/platform/cloud/server/in_process_server.h"

namespace {

using namespace torvelfuzz;
namespace pb = ::torvel::rpc;
using servertest::InProcessServer;

struct Account {
    std::string email;
    const char* kind;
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

std::string signIn(const std::string& email, const std::string& password) {
    pb::SignInRequest request;
    request.set_email(email);
    request.set_password(password);
    const CallOutcome outcome =
        call(Role::None, methodIndex("/torvel.rpc.Accounts/SignIn"), {request.SerializeAsString()});
    pb::SignInReply reply;
    if (!outcome.status.ok() || outcome.replies.empty() || !reply.ParseFromString(outcome.replies[0]))
        return {};
    return reply.session_token();
}

bool sessionLives(const std::string& token) {
    if (token.empty())
        return false;
    const CallOutcome outcome =
        rawCall(fuzzing->channel, kMethods[methodIndex("/torvel.rpc.Accounts/CurrentAccount")], token,
                {pb::Empty().SerializeAsString()});
    return outcome.status.ok();
}

// A cast of a gym of its own, made as the screens make it (the super administrator stays).
void castGym(const QString& gym) {
    const std::array<std::pair<Role, const char*>, 3> kinds = {
        {{Role::Owner, "owner"}, {Role::Coach, "coach"}, {Role::Player, "player"}}};
    for (const auto& [role, kind] : kinds) {
        Account& account = fuzzing->cast[static_cast<std::size_t>(role)];
        account.kind = kind;
        account.email = QStringLiteral("%1@%2.example").arg(QString::fromLatin1(kind), gym).toStdString();
        account.token = fuzzing->server->signedIn(QString::fromStdString(account.email), kind, gym);
    }
}

// Brings the accounts back after a call that may have ended a session, changed a password or deleted an
// account, so that the next inputs reach past the sign-in again.
void keepCast(std::size_t method, const std::vector<std::string>& messages) {
    bool lost = false;
    for (std::size_t r = 1; r < kRoles; ++r) {
        Account& account = fuzzing->cast[r];
        if (sessionLives(account.token))
            continue;
        account.token = signIn(account.email, InProcessServer::kPassword);
        pb::ChangePasswordRequest change;
        if (account.token.empty() && method == methodIndex("/torvel.rpc.Accounts/ChangePassword") &&
            parsed(messages.front(), change)) {
            // Its password is now the one the input set: set the usual one again.
            const std::string changed = signIn(account.email, change.new_password());
            pb::ChangePasswordRequest back;
            back.set_current_password(change.new_password());
            back.set_new_password(InProcessServer::kPassword);
            if (!changed.empty())
                rawCall(fuzzing->channel, kMethods[method], changed, {back.SerializeAsString()});
            account.token = signIn(account.email, InProcessServer::kPassword);
        }
        if (account.token.empty() && static_cast<Role>(r) != Role::Super)
            lost = true;
    }
    if (lost) {
        const QString gym = QStringLiteral("fuzz%1").arg(++fuzzing->gyms);
        try {
            castGym(gym);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "==torvel-fuzz== cannot make the accounts of %s: %s\n",
                         gym.toStdString().c_str(), error.what());
        }
    }
}

// A commit, checked against the database before and after.
void commitChecked(Role role, std::size_t method, const std::vector<std::string>& messages) {
    pb::CommitRequest request;
    std::vector<std::string> paths;
    if (parsed(messages.front(), request)) {
        for (const auto& write : request.writes()) {
            // A path the database could not take as text is one no commit writes.
            const std::string& path = write.path();
            if (path.find('\0') == std::string::npos && QString::fromStdString(path).toStdString() == path)
                paths.push_back(path);
        }
    }
    const BeforeCommit before = beforeCommit(*fuzzing->db, paths);
    const CallOutcome outcome = call(role, method, messages);
    std::optional<CommitAnswer> answer;
    pb::CommitReply reply;
    if (outcome.status.ok()) {
        if (outcome.replies.empty() || !parsed(outcome.replies[0], reply))
            fault("a commit succeeded without a reply that parses");
        answer =
            CommitAnswer{reply.applied(),
                         reply.commit_time().seconds() * 1000000 + reply.commit_time().nanoseconds() / 1000,
                         {reply.changed_paths().begin(), reply.changed_paths().end()}};
    }
    const auto broken = afterCommit(*fuzzing->db, before, answer);
    if (!broken.empty()) {
        std::string what = "a partial write (" + outcome.status.error_message() + "):";
        for (const auto& b : broken)
            what += "\n  " + b;
        fault(what);
    }
}

void finish() {
    if (!fuzzing)
        return;
    const auto broken = storeInvariants(*fuzzing->db);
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
        });
    fuzzing->channel = fuzzing->server->channel();
    fuzzing->db = platform::cloud::PgConnection::connect(fuzzing->server->project().superuser());
    Account& admin = fuzzing->cast[static_cast<std::size_t>(Role::Super)];
    admin = {InProcessServer::kAdmin, "super", fuzzing->server->signedIn(InProcessServer::kAdmin, "super")};
    castGym(QStringLiteral("fuzz"));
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
    if (kMethods[method].path == std::string_view("/torvel.rpc.Documents/Commit"))
        commitChecked(role, method, messages);
    else
        call(role, method, messages);
    if (std::string_view(kMethods[method].path).starts_with("/torvel.rpc.Accounts/"))
        keepCast(method, messages);
    return 0;
}
