#include "platform/plugins/cloud_auth/client/auth.h"

#include <map>
#include <memory>
#include <utility>

#include "platform/plugins/cloud_auth/cloud_auth_plugin.h"
#include "platform/plugins/common/module_messenger.h"

namespace cloud {

using platform::engine::EncodableMap;
using platform::engine::EncodableValue;

namespace {

std::optional<User> userFrom(const EncodableValue& value) {
    if (!value["uid"].is<std::string>())
        return std::nullopt;
    return User{
        QString::fromStdString(value["uid"].as<std::string>()),
        QString::fromStdString(value["email"].is<std::string>() ? value["email"].as<std::string>() : "")};
}

EncodableValue text(const QString& value) {
    return EncodableValue(value.toStdString());
}

// Arguments are built before any co_await: string literals inside an awaited expression trip up the
// compiler's coroutine frames.
EncodableMap credentials(const QString& email, const QString& password) {
    return EncodableMap{{EncodableValue("email"), text(email)}, {EncodableValue("password"), text(password)}};
}

const std::string kCurrentUser = "currentUser";
const std::string kSignIn = "signIn";
const std::string kCreateUser = "createUser";
const std::string kSignOut = "signOut";
const std::string kReload = "reload";
const std::string kUpdatePassword = "updatePassword";
const std::string kDeleteUser = "deleteUser";
const std::string kDeleteApp = "deleteApp";

// The arguments are built outside the coroutines: g++ 12 loses the temporaries of a braced list inside a
// coroutine body.
EncodableMap passwordChange(const QString& uid, const QString& currentPassword, const QString& newPassword) {
    EncodableMap arguments;
    arguments[EncodableValue("uid")] = text(uid);
    arguments[EncodableValue("currentPassword")] = text(currentPassword);
    arguments[EncodableValue("newPassword")] = text(newPassword);
    return arguments;
}

EncodableMap accountDeletion(const QString& uid, const QString& currentPassword) {
    EncodableMap arguments;
    arguments[EncodableValue("uid")] = text(uid);
    arguments[EncodableValue("password")] = text(currentPassword);
    return arguments;
}

}  // namespace

Auth& Auth::instance(const QString& app) {
    static std::map<QString, std::unique_ptr<Auth>> instances;
    auto& slot = instances[app];
    if (!slot)
        slot.reset(new Auth(app));
    return *slot;
}

QCoro::Task<EncodableValue> Auth::call(std::string method, EncodableMap arguments) {
    arguments[EncodableValue("app")] = text(m_app);
    platform::engine::MethodChannel channel(platform::plugins::moduleMessenger(),
                                            platform::plugins::kCloudAuthChannel);
    co_return co_await platform::engine::callMethod(channel, method, EncodableValue(std::move(arguments)));
}

QCoro::Task<std::optional<User>> Auth::fetchCurrentUser() {
    // The answer is held in a named value: g++ 12 loses a temporary that a coroutine passes on by reference.
    EncodableValue answer = co_await call(kCurrentUser, EncodableMap());
    m_currentUser = userFrom(answer);
    // A copy: g++ 12 moves a member named by co_return, which would empty the user kept here.
    std::optional<User> current = m_currentUser;
    co_return current;
}

QCoro::Task<User> Auth::signIn(const QString& email, const QString& password) {
    ++m_turn;
    EncodableMap arguments = credentials(email, password);
    EncodableValue answer = co_await call(kSignIn, std::move(arguments));
    m_currentUser = userFrom(answer);
    co_return m_currentUser.value_or(User{});
}

QCoro::Task<User> Auth::createUser(const QString& email, const QString& password) {
    ++m_turn;
    EncodableMap arguments = credentials(email, password);
    EncodableValue answer = co_await call(kCreateUser, std::move(arguments));
    m_currentUser = userFrom(answer);
    co_return m_currentUser.value_or(User{});
}

QCoro::Task<> Auth::signOut() {
    // Nobody counts as signed in from the moment he asks to leave: what asks about his session meanwhile
    // finds nobody to ask about, rather than an answer about a session already on its way out.
    const std::uint64_t turn = ++m_turn;
    std::optional<User> leaving = std::exchange(m_currentUser, std::nullopt);
    try {
        co_await call(kSignOut, EncodableMap());
    } catch (const AuthException&) {
        if (m_turn == turn)
            m_currentUser = std::move(leaving);
        throw;
    }
}

QCoro::Task<User> Auth::reload() {
    const std::uint64_t turn = m_turn;
    std::optional<AuthException> failure;
    EncodableValue answer;
    try {
        answer = co_await call(kReload, EncodableMap());
    } catch (const AuthException& error) {
        failure = error;
    }
    // An answer about the user signed in when it was asked: one who signed in or out here meanwhile is not
    // its business.
    if (m_turn != turn)
        throw AuthException("user-mismatch", "another user signed in or out here while the user was re-read");
    if (failure) {
        // Only the answer that nobody is signed in any more forgets the user: a server out of reach or too
        // busy to answer leaves him signed in as he was.
        if (failure->code() == "user-not-found")
            m_currentUser.reset();
        throw *failure;
    }
    m_currentUser = userFrom(answer);
    co_return m_currentUser.value_or(User{});
}

QString Auth::believedUid() const {
    return m_currentUser ? m_currentUser->uid : QString();
}

QCoro::Task<> Auth::updatePassword(const QString& currentPassword, const QString& newPassword) {
    EncodableMap arguments = passwordChange(believedUid(), currentPassword, newPassword);
    co_await call(kUpdatePassword, std::move(arguments));
}

QCoro::Task<> Auth::deleteCurrentUser(const QString& currentPassword) {
    ++m_turn;
    EncodableMap arguments = accountDeletion(believedUid(), currentPassword);
    co_await call(kDeleteUser, std::move(arguments));
    m_currentUser.reset();
}

// Without a password the backend answers "requires-recent-login".
QCoro::Task<> Auth::deleteCurrentUser() {
    const QString none;
    co_await deleteCurrentUser(none);
}

QCoro::Task<> Auth::deleteApp() {
    ++m_turn;
    co_await call(kDeleteApp, EncodableMap());
    m_currentUser.reset();
}

}  // namespace cloud
