/*
 * Serves the account calls: signing in and out, reading the current account, creating accounts,
 * tying an owner to a gym, changing the password and deleting the account. Each handler body runs
 * inside answer(), so any thrown AuthError or backend error becomes a status. Database work goes
 * through the pool as the server, and most rules are left to the public.server_* functions.
 * Password checks go through beginAttempt, which has the database count the attempt before any
 * comparison, then Attempt::matches. Handlers that end sessions or change the password call
 * forgetAccount with the account's role after the database change.
 */
#include "platform/cloud/server/accounts_service.h"

#include <QString>

#include <optional>

#include "platform/cloud/accounts/account_checks.h"
#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/accounts/password_hash.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/account_standing.h"
#include "platform/cloud/server/scram_verifier.h"
#include "platform/cloud/server/server_errors.h"
#include "platform/cloud/server/session_store.h"
#include "platform/cloud/server/user_call_limit.h"

namespace platform::cloud::server {

namespace proto = ::torvel::rpc;

namespace {

// The password is capped before any hashing so the hashing work per call stays bounded. Every path
// that hashes or compares a password checks this first.
constexpr std::size_t kLongestPassword = 1024;

[[noreturn]] void fail(const char* code, const std::string& message) {
    throw AuthError(code, message);
}

// Runs a handler's body; a failure becomes the status it stands for.
template <typename Body>
grpc::Status answer(Body&& body) {
    // The catch-all lets no exception of any type leave a handler; statusOfCurrentException picks
    // the status for each kind.
    try {
        body();
        return grpc::Status::OK;
    } catch (...) {
        return statusOfCurrentException();
    }
}

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// An empty text goes as SQL NULL (a default PgParam): an empty tenant_id reaches
// server_create_account as NULL.
PgParam optionalText(const std::string& text) {
    return text.empty() ? PgParam() : PgParam(text);
}

// Account times come from queries that extract epoch as bigint, so they are whole seconds and the
// nanoseconds are always zero.
void setTime(proto::Timestamp* time, std::int64_t seconds) {
    time->set_seconds(seconds);
    time->set_nanoseconds(0);
}

// disabled defaults to false; SignIn and CreateAccount pass none, and SignIn has already refused a
// disabled account before it gets here.
void fillAccount(proto::Account* account, const Caller& caller, std::int64_t createdAt,
                 bool disabled = false) {
    account->set_uid(caller.uid);
    account->set_email(caller.email);
    account->set_kind(caller.kind);
    account->set_tenant_id(caller.tenantId);
    setTime(account->mutable_created_at(), createdAt);
    account->set_disabled(disabled);
}

void checkPasswordSize(const std::string& password) {
    if (password.size() > kLongestPassword)
        fail("invalid-argument", "a password is at most 1024 bytes");
}

// The kind of account each kind makes; the database refuses anything else whatever is asked.
const char* kindMadeBy(const std::string& callerKind) {
    // "super" makes "owner" and "owner" makes "coach"; every other kind, coach and player alike,
    // asks for "player".
    if (callerKind == "super")
        return "owner";
    if (callerKind == "owner")
        return "coach";
    return "player";
}

}  // namespace

// An attempt at an account's password, counted before the check: what checking it needs.
struct AccountsService::Attempt {
    // found stays false when the lookup gave anything but one row; the other fields then stay
    // empty, and matches still spends a dummy hash.
    bool found = false;
    std::string userRole;
    Caller account;
    std::int64_t createdAt = 0;
    bool disabled = false;
    std::string passwordHash;
    std::string scramVerifier;

    // Whether `password` is the account's, doing the same hashing work whatever the account; `rehash` gets
    // the hash to keep from now on when the stored one is a verifier or of weaker limits.
    bool matches(const std::string& password, std::optional<std::string>& rehash) const {
        const QString typed = qtext(password);
        // A stored hash takes precedence: when one exists, the SCRAM verifier is never tried.
        if (found && !passwordHash.empty()) {
            const bool right = passwordMatches(qtext(passwordHash), typed);
            // A rehash is produced only for a right password, since it needs the plain text and a
            // wrong attempt must change nothing.
            if (right && passwordNeedsRehash(qtext(passwordHash)))
                rehash = hashPassword(typed).toStdString();
            return right;
        }
        // A verifier match always asks for a rehash; SignIn hands it to server_sign_in_succeeded,
        // so the account moves to a password hash on its next successful sign-in.
        if (found && !scramVerifier.empty() && scramPasswordMatches(scramVerifier, password)) {
            rehash = hashPassword(typed).toStdString();
            return true;
        }
        // Reached for an unknown account, one with neither hash nor verifier, or a verifier
        // mismatch. It hashes against unknownAccountHash and discards the result, so the time
        // spent resembles a real check.
        passwordMatches(unknownAccountHash(), typed);
        return false;
    }
};

std::string clientAddress(const grpc::ServerContext& context) {
    const std::string peer = context.peer();
    // For "ipv4:<host>:<port>", the text between the prefix and the last colon is returned. If the
    // last colon is the prefix's own (index 4), npos takes the rest.
    if (peer.rfind("ipv4:", 0) == 0) {
        const auto colon = peer.rfind(':');
        return peer.substr(5, colon > 5 ? colon - 5 : std::string::npos);
    }
    // For "ipv6:[<host>]:<port>", the text inside the brackets is returned; without a ']' it is
    // the rest after "ipv6:[".
    if (peer.rfind("ipv6:[", 0) == 0) {
        const auto bracket = peer.find(']');
        return peer.substr(6, bracket == std::string::npos ? std::string::npos : bracket - 6);
    }
    // Any other peer form is kept whole, cut at 100 bytes.
    return peer.substr(0, 100);
}

AccountsService::AccountsService(ConnectionPool& pool, SessionStore& sessions, UserCallLimit& callLimit)
    : m_pool(pool), m_sessions(sessions), m_callLimit(callLimit) {}

// The database function counts the attempt against the e-mail and the address before the password
// is checked anywhere. A failed attempt therefore still costs the address its allowance.
AccountsService::Attempt AccountsService::beginAttempt(const std::string& email, const std::string& address) {
    auto row = m_pool.asServer([&](PgConnection& connection) {
        return connection.exec(
            "SELECT role_name, uid, email, kind, coalesce(tenant_id, ''), extract(epoch FROM "
            "created_at)::bigint, "
            "disabled, coalesce(password_hash, ''), coalesce(scram_verifier, '') "
            "FROM public.server_sign_in_attempt($1, $2)",
            {email, address});
    });
    Attempt attempt;
    if (row.rows() != 1)
        return attempt;
    attempt.found = true;
    attempt.userRole = std::string(row.text(0, 0));
    // The columns go into Caller in the order role, uid, kind, tenant, e-mail, not the query's
    // column order; the two must be kept in step.
    attempt.account = {attempt.userRole, std::string(row.text(0, 1)), std::string(row.text(0, 3)),
                       std::string(row.text(0, 4)), std::string(row.text(0, 2))};
    attempt.createdAt = std::stoll(std::string(row.text(0, 5)));
    // PostgreSQL's text form of a boolean is "t" or "f".
    attempt.disabled = row.text(0, 6) == "t";
    attempt.passwordHash = std::string(row.text(0, 7));
    attempt.scramVerifier = std::string(row.text(0, 8));
    return attempt;
}

// Failures are swallowed: the caller is already rethrowing the BackendError that matters.
void AccountsService::giveBackAttempt(const std::string& userRole, const std::string& address) {
    try {
        m_pool.asServer([&](PgConnection& connection) {
            connection.exec("SELECT public.server_attempt_succeeded($1, $2)", {userRole, address});
        });
    } catch (const BackendError&) {
        // Still out of reach: the count lapses with its window.
    }
}

// Asks the signed-in user for his password again before a change to his account, counted like a sign-in.
void AccountsService::requireCurrentPassword(const grpc::ServerContext& context, const Caller& caller,
                                             const std::string& password) {
    // An empty password fails as requires-recent-login, before any attempt is counted.
    if (password.empty())
        fail("requires-recent-login", "this change needs the current password");
    checkPasswordSize(password);
    const std::string address = clientAddress(context);
    const Attempt attempt = beginAttempt(caller.email, address);
    std::optional<std::string> rehash;
    // beginAttempt finds the account by e-mail, so the role is compared too; the password must be
    // the caller's own account's.
    if (!attempt.matches(password, rehash) || attempt.userRole != caller.userRole)
        fail("wrong-password", "the current password is not correct");
    // Unlike giveBackAttempt, a database failure here propagates and fails the call.
    m_pool.asServer([&](PgConnection& connection) {
        connection.exec("SELECT public.server_attempt_succeeded($1, $2)", {caller.userRole, address});
    });
}

grpc::Status AccountsService::SignIn(grpc::ServerContext* context, const proto::SignInRequest* request,
                                     proto::SignInReply* reply) {
    return answer([&] {
        // The raw text is checked, but the lookup uses the normalised e-mail.
        checkEmail(qtext(request->email()));
        checkPasswordSize(request->password());
        const Attempt attempt =
            beginAttempt(normalisedEmail(qtext(request->email())).toStdString(), clientAddress(*context));
        std::optional<std::string> rehash;
        // An unknown e-mail and a wrong password give the same code and message.
        if (!attempt.matches(request->password(), rehash))
            fail("invalid-credential", "the e-mail address or the password is not correct");
        // Disabled is tested only after the password proved right, so "user-disabled" is only told
        // to someone who knows the password.
        if (attempt.disabled)
            fail("user-disabled", "this account has been disabled");
        // token.token goes to the client in the reply; the database receives token.hashParam.
        const NewToken token = SessionStore::newToken();
        const std::string address = clientAddress(*context);
        PgResult expires;
        try {
            expires = m_pool.asServer([&](PgConnection& connection) {
                return connection.exec(
                    "SELECT extract(epoch FROM public.server_sign_in_succeeded($1, $2, $3, "
                    "$4, $5, $6))::bigint",
                    {attempt.userRole, address, token.hashParam, std::string(request->remember() ? "t" : "f"),
                     qtext(request->device_name()).left(200).toStdString(),
                     rehash ? PgParam(*rehash) : PgParam()});
            });
        } catch (const BackendError&) {
            // The password was right, but no session could be opened now (the database busy or away): the
            // attempt counted against the address goes all the same, or the address's own people would
            // use up its allowance by signing in rightly on a busy day.
            giveBackAttempt(attempt.userRole, address);
            throw;
        }
        reply->set_session_token(token.token);
        setTime(reply->mutable_expires_at(), std::stoll(std::string(expires.text(0, 0))));
        fillAccount(reply->mutable_account(), attempt.account, attempt.createdAt);
    });
}

grpc::Status AccountsService::SignOut(grpc::ServerContext* context, const proto::Empty*, proto::Empty*) {
    return answer([&] {
        // Without a token the call fails; with a token that opened no session, the function's
        // result is null and nothing is forgotten.
        const auto token = SessionStore::tokenOf(*context);
        if (!token)
            fail("unauthenticated", "sign in first");
        auto ended = m_pool.asServer([&](PgConnection& connection) {
            return connection.exec("SELECT public.server_sign_out($1)", {SessionStore::hashParam(*token)});
        });
        // forgetAccount receives the role the database says the ended session belonged to.
        if (!ended.isNull(0, 0))
            m_sessions.forgetAccount(std::string(ended.text(0, 0)));
    });
}

grpc::Status AccountsService::CurrentAccount(grpc::ServerContext* context, const proto::Empty*,
                                             proto::Account* reply) {
    return answer([&] {
        const auto token = SessionStore::tokenOf(*context);
        // This reads the session directly rather than through authenticate, so the reply carries
        // the account's disabled flag instead of failing on it.
        const auto account = token ? m_sessions.lookup(*token) : std::nullopt;
        if (!account)
            fail("unauthenticated", "the session has ended: sign in again");
        fillAccount(reply, account->caller, account->createdAt, account->disabled);
    });
}

grpc::Status AccountsService::CreateAccount(grpc::ServerContext* context,
                                            const proto::CreateAccountRequest* request,
                                            proto::CreateAccountReply* reply) {
    Caller caller;
    // The order is authentication, then standing, then the call limit, then the body; the first
    // two return before any slot is taken.
    if (auto status = m_sessions.authenticate(*context, caller); !status.ok())
        return status;
    if (!standsActive(caller))
        return standingRefusal(caller);
    // The slot lives until the handler returns, so the body inside answer runs while it is held.
    const auto slot = m_callLimit.enter(caller.uid);
    if (!slot)
        return rpc::toStatus("resource-exhausted", "too many calls of this account at once");
    return answer([&] {
        const QString email = qtext(request->email());
        checkEmail(email);
        checkPasswordSize(request->password());
        checkPasswordStrength(qtext(request->password()));
        // Size and strength are checked before hashing, so a refused password costs no hashing.
        const std::string hash = hashPassword(qtext(request->password())).toStdString();
        const NewToken token = SessionStore::newToken();
        auto made = m_pool.asServer([&](PgConnection& connection) {
            // The database names the new account's role by a random id.
            const std::string uid(
                connection
                    .exec("SELECT public.server_create_account($1, $2, NULL, $3, $4, $5)",
                          {caller.userRole, normalisedEmail(email).toStdString(), hash,
                           std::string(kindMadeBy(caller.kind)), optionalText(request->tenant_id())})
                    .text(0, 0));
            // This opens a session for the new account, not the caller, on the same connection
            // that created it; the reply hands that session's token back.
            connection.exec("SELECT public.server_open_session(public.server_role_of($1), $2, false, '')",
                            {uid, token.hashParam});
            return uid;
        });
        // The new session is read back through the store for its expiry and account fields. By
        // this point the account already exists, even if the lookup fails.
        const auto account = m_sessions.lookup(token.token);
        if (!account)
            fail("internal", "the new account's session was not found");
        reply->set_uid(made);
        proto::SignInReply* session = reply->mutable_session();
        session->set_session_token(token.token);
        setTime(session->mutable_expires_at(), account->expiresAt);
        fillAccount(session->mutable_account(), account->caller, account->createdAt);
    });
}

grpc::Status AccountsService::SetOwnerTenant(grpc::ServerContext* context,
                                             const proto::SetOwnerTenantRequest* request, proto::Empty*) {
    Caller caller;
    if (auto status = m_sessions.authenticate(*context, caller); !status.ok())
        return status;
    const auto slot = m_callLimit.enter(caller.uid);
    if (!slot)
        return rpc::toStatus("resource-exhausted", "too many calls of this account at once");
    return answer([&] {
        // Which owner may be tied to which gym is left to server_set_owner_tenant, which receives
        // the caller's role.
        m_pool.asServer([&](PgConnection& connection) {
            connection.exec("SELECT public.server_set_owner_tenant($1, $2, $3)",
                            {caller.userRole, request->owner_uid(), request->tenant_id()});
        });
    });
}

grpc::Status AccountsService::ChangePassword(grpc::ServerContext* context,
                                             const proto::ChangePasswordRequest* request, proto::Empty*) {
    return answer([&] {
        // This reads the session itself; the disabled and call-limit checks then throw inside
        // answer and come back as statuses.
        const auto token = SessionStore::tokenOf(*context);
        const auto account = token ? m_sessions.lookup(*token) : std::nullopt;
        if (!account)
            fail("unauthenticated", "the session has ended: sign in again");
        if (account->disabled)
            fail("user-disabled", "this account has been disabled");
        const auto slot = m_callLimit.enter(account->caller.uid);
        if (!slot)
            fail("resource-exhausted", "too many calls of this account at once");
        // A wrong current password fails before the new password's size or strength is looked at,
        // and it is counted as an attempt.
        requireCurrentPassword(*context, account->caller, request->current_password());
        checkPasswordSize(request->new_password());
        checkPasswordStrength(qtext(request->new_password()));
        const std::string hash = hashPassword(qtext(request->new_password())).toStdString();
        m_pool.asServer([&](PgConnection& connection) {
            // The hash of the token of the session making the change goes along with the new hash.
            connection.exec("SELECT public.server_change_password($1, $2, $3)",
                            {account->caller.userRole, hash, SessionStore::hashParam(*token)});
        });
        // This runs only after the database change succeeded.
        m_sessions.forgetAccount(account->caller.userRole);
    });
}

grpc::Status AccountsService::DeleteAccount(grpc::ServerContext* context,
                                            const proto::DeleteAccountRequest* request, proto::Empty*) {
    return answer([&] {
        const auto token = SessionStore::tokenOf(*context);
        const auto account = token ? m_sessions.lookup(*token) : std::nullopt;
        if (!account)
            fail("unauthenticated", "the session has ended: sign in again");
        if (account->disabled)
            fail("user-disabled", "this account has been disabled");
        const auto slot = m_callLimit.enter(account->caller.uid);
        if (!slot)
            fail("resource-exhausted", "too many calls of this account at once");
        // Deleting needs the current password too, and the account's role is forgotten only after
        // the deletion succeeded.
        requireCurrentPassword(*context, account->caller, request->current_password());
        m_pool.asServer([&](PgConnection& connection) {
            connection.exec("SELECT public.server_delete_account($1)", {account->caller.userRole});
        });
        m_sessions.forgetAccount(account->caller.userRole);
    });
}

}  // namespace platform::cloud::server
