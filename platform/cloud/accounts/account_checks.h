#pragma once
// The checks every accounts backend makes on what the user typed, before asking anyone.

#include <QString>

namespace platform::cloud {

constexpr int kMinimumPasswordLength = 6;

// The e-mail as accounts keep it: without surrounding blanks, its case unchanged.
QString normalisedEmail(const QString& email);
// Throws AuthError("invalid-email") unless `email` looks like name@domain.tld once trimmed.
void checkEmail(const QString& email);
// Throws AuthError("weak-password") for fewer than kMinimumPasswordLength characters.
void checkPasswordStrength(const QString& password);

}  // namespace platform::cloud
