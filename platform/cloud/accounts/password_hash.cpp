/*
 * Hashes and checks passwords in libsodium's Argon2id string format, at one cost shared by the
 * whole process. setPasswordHashCost stores a cost within bounds under a mutex, and hashPassword
 * and passwordNeedsRehash read it. Checking a password reads the cost from the stored hash itself.
 * unknownAccountHash gives sign-in a hash to check against when no account has the e-mail.
 */
#include "platform/cloud/accounts/password_hash.h"

#include <sodium.h>

#include <mutex>

#include "platform/cloud/accounts/auth_error.h"

namespace platform::cloud {

namespace {

void requireSodium() {
    // sodium_init runs on the first call only; a failure is remembered, so every later call throws
    // as well.
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw AuthError("internal-error", "the cryptography library failed to start");
}

std::mutex costMutex;
// Shared by every thread; it is read and written only under costMutex.
PasswordHashCost currentCost = defaultPasswordHashCost();

}  // namespace

PasswordHashCost defaultPasswordHashCost() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHashCost leastPasswordHashCost() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

void setPasswordHashCost(PasswordHashCost cost) {
    constexpr std::size_t kMostMemory = std::size_t{4} * 1024 * 1024 * 1024;
    const PasswordHashCost least = leastPasswordHashCost();
    // An out-of-range cost throws before the lock is taken, so currentCost keeps the last accepted
    // one.
    if (cost.passes < least.passes || cost.passes > crypto_pwhash_OPSLIMIT_MAX ||
        cost.memoryBytes < least.memoryBytes || cost.memoryBytes > kMostMemory)
        throw AuthError("invalid-argument", "a password hash takes at least 1 pass and 8 KiB, at most 4 GiB");
    const std::lock_guard lock(costMutex);
    currentCost = cost;
}

PasswordHashCost passwordHashCost() {
    const std::lock_guard lock(costMutex);
    return currentCost;
}

QString hashPassword(const QString& password) {
    requireSodium();
    // Passes and memory are read together under the lock, so a concurrent change cannot mix two
    // costs.
    const PasswordHashCost cost = passwordHashCost();
    QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(hash, utf8.constData(), utf8.size(), cost.passes, cost.memoryBytes);
    // The UTF-8 copy of the password is wiped whether or not hashing succeeded.
    sodium_memzero(utf8.data(), utf8.size());
    if (rc != 0)
        throw AuthError("internal-error", "not enough memory to hash the password");
    return QString::fromLatin1(hash);
}

bool passwordMatches(const QString& hash, const QString& password) {
    requireSodium();
    const QByteArray hashText = hash.toLatin1();
    QByteArray utf8 = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(hashText.constData(), utf8.constData(), utf8.size()) == 0;
    sodium_memzero(utf8.data(), utf8.size());
    return ok;
}

bool passwordNeedsRehash(const QString& hash) {
    requireSodium();
    const PasswordHashCost cost = passwordHashCost();
    return crypto_pwhash_str_needs_rehash(hash.toLatin1().constData(), cost.passes, cost.memoryBytes) != 0;
}

// One made with the default cost is kept here; at another cost, one is made with it (once per cost).
QString unknownAccountHash() {
    static const QString atDefaultCost = QStringLiteral(
        "$argon2id$v=19$m=65536,t=2,p=1$24VNNtv0KFPPDOKQ5B5tIA$nTI2ozODAq+xTj9Zs9fF1rh+/"
        "dmvVPHWmhKR9dE1dDs");
    static std::mutex madeMutex;
    static QString made;
    if (!passwordNeedsRehash(atDefaultCost))
        return atDefaultCost;
    const std::lock_guard lock(madeMutex);
    // Under madeMutex, concurrent callers build only one hash after each change of cost.
    if (made.isEmpty() || passwordNeedsRehash(made))
        made = hashPassword(QStringLiteral("no account has this e-mail"));
    return made;
}

}  // namespace platform::cloud
