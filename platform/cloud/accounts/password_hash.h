#pragma once
// Passwords kept as Argon2id hashes (libsodium's crypto_pwhash_str): by the embedded accounts and by the
// network's server alike. With the default cost (libsodium's interactive limits) hashing takes a tenth of a
// second on purpose.

#include <QString>
#include <cstddef>

namespace platform::cloud {

// What one hash costs: passes over the memory, and the memory in bytes.
struct PasswordHashCost {
    unsigned long long passes = 0;
    std::size_t memoryBytes = 0;

    bool operator==(const PasswordHashCost&) const = default;
};

// libsodium's interactive limits: 2 passes over 64 MiB.
PasswordHashCost defaultPasswordHashCost();
// The least the library takes: 1 pass over 8 KiB.
PasswordHashCost leastPasswordHashCost();
// The cost of the hashes this process makes from now on, the default unless set. A hash keeps the cost it
// was made with: it is checked at that cost, and made again at the current one at the next right password.
// Throws AuthError("invalid-argument") outside what the library takes (at least leastPasswordHashCost(),
// at most 4 GiB).
void setPasswordHashCost(PasswordHashCost cost);
PasswordHashCost passwordHashCost();

// Throws AuthError("internal-error") when memory runs short.
QString hashPassword(const QString& password);
bool passwordMatches(const QString& hash, const QString& password);
// Whether `hash` was made with another cost than hashPassword uses now (it is then made again at the next
// right password).
bool passwordNeedsRehash(const QString& hash);
// Checked in place of a stored hash when no account has the e-mail, so that an unknown e-mail costs the
// same hashing work as a wrong password.
QString unknownAccountHash();

}  // namespace platform::cloud
