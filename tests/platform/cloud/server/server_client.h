#pragma once
// A client of the network's server of the test's own, speaking the protocol directly as any program could
// (none of the desktop's back-off or checks in between), for the tests that look at what the server itself
// answers.

#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>

#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "tests/support/eventually.h"

namespace servertest {

namespace proto = ::torvel::rpc;

class ServerClient {
  public:
    explicit ServerClient(const platform::cloud::ServerAddress& address)
        : m_channel(std::make_shared<platform::cloud::ServerChannel>(address)),
          m_accounts(proto::Accounts::NewStub(m_channel->channel())) {}

    // Our code of a call's outcome: "ok", or the code of the failure ("invalid-credential", ...).
    static std::string codeOf(const grpc::Status& status) {
        return status.ok() ? "ok" : platform::cloud::rpc::fromStatus(status).code;
    }

    grpc::Status signIn(const std::string& email, const std::string& password,
                        proto::SignInReply* reply = nullptr, bool remember = false) {
        proto::SignInRequest request;
        request.set_email(email);
        request.set_password(password);
        request.set_remember(remember);
        proto::SignInReply ignored;
        return call(&proto::Accounts::Stub::SignIn, {}, request, reply ? *reply : ignored);
    }
    // The session token of a sign-in that must succeed (empty when it did not).
    std::string tokenOf(const std::string& email, const std::string& password) {
        proto::SignInReply reply;
        return signIn(email, password, &reply).ok() ? reply.session_token() : std::string();
    }
    grpc::Status currentAccount(const std::string& token, proto::Account* reply = nullptr) {
        proto::Account ignored;
        return call(&proto::Accounts::Stub::CurrentAccount, token, proto::Empty(), reply ? *reply : ignored);
    }
    grpc::Status signOut(const std::string& token) {
        proto::Empty reply;
        return call(&proto::Accounts::Stub::SignOut, token, proto::Empty(), reply);
    }
    // Makes an account as the signed-in `token`'s user; returns its uid (empty on failure, `status` says
    // why).
    std::string createAccount(const std::string& token, const std::string& email, const std::string& password,
                              const std::string& tenantId = {}, grpc::Status* status = nullptr) {
        proto::CreateAccountRequest request;
        request.set_email(email);
        request.set_password(password);
        request.set_tenant_id(tenantId);
        proto::CreateAccountReply reply;
        const auto outcome = call(&proto::Accounts::Stub::CreateAccount, token, request, reply);
        if (status)
            *status = outcome;
        return outcome.ok() ? reply.uid() : std::string();
    }
    grpc::Status changePassword(const std::string& token, const std::string& current,
                                const std::string& next) {
        proto::ChangePasswordRequest request;
        request.set_current_password(current);
        request.set_new_password(next);
        proto::Empty reply;
        return call(&proto::Accounts::Stub::ChangePassword, token, request, reply);
    }
    grpc::Status deleteAccount(const std::string& token, const std::string& current) {
        proto::DeleteAccountRequest request;
        request.set_current_password(current);
        proto::Empty reply;
        return call(&proto::Accounts::Stub::DeleteAccount, token, request, reply);
    }

  private:
    template <typename Method, typename Request, typename Reply>
    grpc::Status call(Method method, const std::string& token, const Request& request, Reply& reply) {
        grpc::ClientContext context;
        // The test waits for the server however busy the machine is; the desktop's own deadline is tested
        // apart.
        platform::cloud::ServerChannel::prepare(context, token, testsupport::kPatience);
        return (m_accounts.get()->*method)(&context, request, &reply);
    }

    std::shared_ptr<platform::cloud::ServerChannel> m_channel;
    std::unique_ptr<proto::Accounts::Stub> m_accounts;
};

}  // namespace servertest
