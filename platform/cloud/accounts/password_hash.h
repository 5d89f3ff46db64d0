#pragma once
// Passwords kept as Argon2id hashes (libsodium's crypto_pwhash_str, its interactive limits): by the embedded
// accounts and by the network's server alike. Hashing takes a tenth of a second on purpose.

#include <QString>

namespace platform::cloud {

// Throws AuthError("internal-error") when memory runs short.
QString hashPassword(const QString& password);
bool passwordMatches(const QString& hash, const QString& password);
// Whether `hash` was made with other limits than hashPassword uses now (it is then made again at the next
// right password).
bool passwordNeedsRehash(const QString& hash);
// Checked in place of a stored hash when no account has the e-mail, so that an unknown e-mail costs the
// same hashing work as a wrong password.
const QString& unknownAccountHash();

}  // namespace platform::cloud
