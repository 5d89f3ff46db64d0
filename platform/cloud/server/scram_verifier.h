#pragma once
// Checking a password against the SCRAM-SHA-256 verifier PostgreSQL kept for a login role
// ("SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>", base64): accounts made while users logged in
// to the database directly keep their passwords until their next sign-in through the server.

#include <string>

namespace platform::cloud::server {

// SaltedPassword = PBKDF2-HMAC-SHA256(password, salt, iterations); ClientKey = HMAC(SaltedPassword,
// "Client Key"); the password is right when SHA-256(ClientKey) is StoredKey. The password is prepared as
// libpq prepares it (Unicode NFKC; see the .cpp). False for a verifier of any other shape.
bool scramPasswordMatches(const std::string& verifier, const std::string& password);

}  // namespace platform::cloud::server
