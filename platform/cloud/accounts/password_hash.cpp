#include "platform/cloud/accounts/password_hash.h"

#include <sodium.h>

#include "platform/cloud/accounts/auth_error.h"

namespace platform::cloud {

namespace {

void requireSodium() {
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw AuthError("internal-error", "the cryptography library failed to start");
}

}  // namespace

QString hashPassword(const QString& password) {
    requireSodium();
    QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(hash, utf8.constData(), utf8.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE);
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
    return crypto_pwhash_str_needs_rehash(hash.toLatin1().constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}

// It was made with hashPassword's parameters; should the library's defaults ever change, one is made with
// the new ones instead.
const QString& unknownAccountHash() {
    static const QString hash = [] {
        const QString made = QStringLiteral(
            "$argon2id$v=19$m=65536,t=2,p=1$24VNNtv0KFPPDOKQ5B5tIA$nTI2ozODAq+xTj9Zs9fF1rh+/"
            "dmvVPHWmhKR9dE1dDs");
        if (!passwordNeedsRehash(made))
            return made;
        return hashPassword(QStringLiteral("no account has this e-mail"));
    }();
    return hash;
}

}  // namespace platform::cloud
