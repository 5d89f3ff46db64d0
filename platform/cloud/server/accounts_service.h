#pragma once
// Accounts over the server: sign-in and sessions, accounts made for others, and what a user does to his
// own account. The rules of who may do what are the database's (008_account_rules.sql,
// 016_server_sessions.sql); the server checks passwords, issues the tokens and slows failed sign-ins per
// account and per client address, answering an unknown e-mail, a wrong password and a deleted account
// alike, with the same hashing work.

#include <string>

#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/connection_pool.h"

namespace platform::cloud::server {

class SessionStore;
class UserCallLimit;

class AccountsService final : public ::torvel::rpc::Accounts::Service {
  public:
    AccountsService(ConnectionPool& pool, SessionStore& sessions, UserCallLimit& callLimit);

    grpc::Status SignIn(grpc::ServerContext* context, const ::torvel::rpc::SignInRequest* request,
                        ::torvel::rpc::SignInReply* reply) override;
    grpc::Status SignOut(grpc::ServerContext* context, const ::torvel::rpc::Empty* request,
                         ::torvel::rpc::Empty* reply) override;
    grpc::Status CurrentAccount(grpc::ServerContext* context, const ::torvel::rpc::Empty* request,
                                ::torvel::rpc::Account* reply) override;
    grpc::Status CreateAccount(grpc::ServerContext* context,
                               const ::torvel::rpc::CreateAccountRequest* request,
                               ::torvel::rpc::CreateAccountReply* reply) override;
    grpc::Status SetOwnerTenant(grpc::ServerContext* context,
                                const ::torvel::rpc::SetOwnerTenantRequest* request,
                                ::torvel::rpc::Empty* reply) override;
    grpc::Status ChangePassword(grpc::ServerContext* context,
                                const ::torvel::rpc::ChangePasswordRequest* request,
                                ::torvel::rpc::Empty* reply) override;
    grpc::Status DeleteAccount(grpc::ServerContext* context,
                               const ::torvel::rpc::DeleteAccountRequest* request,
                               ::torvel::rpc::Empty* reply) override;

  private:
    struct Attempt;
    Attempt beginAttempt(const std::string& email, const std::string& address);
    // Takes a right password's attempt back from the address's count when its sign-in failed after the check.
    void giveBackAttempt(const std::string& userRole, const std::string& address);
    void requireCurrentPassword(const grpc::ServerContext& context, const Caller& caller,
                                const std::string& password);

    ConnectionPool& m_pool;
    SessionStore& m_sessions;
    UserCallLimit& m_callLimit;
};

// The client's address without its port ("ipv4:10.0.0.5:51234" -> "10.0.0.5"), which failed sign-ins are
// also counted by.
std::string clientAddress(const grpc::ServerContext& context);

}  // namespace platform::cloud::server
