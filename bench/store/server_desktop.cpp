/*
 * Runs a program's own backend against the server for a bench, in a data folder of its own, with
 * installation settings that the server process configures. signIn, signOut and makeAccount go
 * through the backend's accounts and turn each AuthError into std::runtime_error naming the step,
 * the error's code and its message. makeAccount creates the user on the kSecondary instance and
 * then deletes that instance, so the user signed in on the default instance stays signed in.
 */
#include "bench/store/server_desktop.h"

#include <stdexcept>

#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/remote/remote_accounts.h"

namespace bench {

namespace {

const QString kSecondary = QStringLiteral("SecondaryApp");

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Marked noreturn so that catch blocks calling it, as in makeAccount, need no return after it.
[[noreturn]] void failed(const std::string& what, const platform::cloud::AuthError& error) {
    throw std::runtime_error(what + ": " + error.code() + " " + error.message());
}

}  // namespace

ServerDesktop::ServerDesktop(const torvel::serverprocess::TorvelServerProcess& server,
                             const QString& folder) {
    auto settings = platform::InstallationSettings::load(QString(), QString(), nullptr);
    if (!settings)
        throw std::runtime_error("the installation settings cannot be made");
    // Runs before openAt, so the backend opens with the settings as the server configured them.
    server.configureDesktop(*settings);
    m_backend = platform::cloud::EmbeddedBackend::openAt(folder, *settings);
}

std::string ServerDesktop::signIn(const std::string& email, const std::string& password) {
    QString uid;
    try {
        uid = m_backend->accounts().signIn(text(email), text(password));
    } catch (const platform::cloud::AuthError& error) {
        failed("signing in as " + email, error);
    }
    // Checked only after a successful sign-in; a backend that failed to open is reported through
    // openError.
    if (!m_backend->isOpen())
        throw std::runtime_error("the desktop's backend did not open: " +
                                 m_backend->openError().toStdString());
    return uid.toStdString();
}

void ServerDesktop::signOut() {
    try {
        m_backend->accounts().signOut();
    } catch (const platform::cloud::AuthError& error) {
        failed("signing out", error);
    }
}

std::string ServerDesktop::makeAccount(const std::string& email, const std::string& password,
                                       const std::string& gymId) {
    try {
        // An empty gymId takes the plain createUser path; a non-empty one goes through
        // remoteAccounts with the gym.
        const QString uid = gymId.empty()
                                ? m_backend->accounts().createUser(text(email), text(password), kSecondary)
                                : m_backend->remoteAccounts().createAccount(text(email), text(password),
                                                                            kSecondary, text(gymId));
        // Runs only after creation succeeded; an AuthError here is also reported as failing to
        // make the account.
        m_backend->accounts().deleteInstance(kSecondary);
        return uid.toStdString();
    } catch (const platform::cloud::AuthError& error) {
        failed("making the account of " + email, error);
    }
}

}  // namespace bench
