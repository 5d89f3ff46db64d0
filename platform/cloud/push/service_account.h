#pragma once
// The service-account credential of the messaging project and the signed token request made from it.

#include <openssl/types.h>

#include <QString>

#include <memory>
#include <string>

#include "platform/cloud/push/push_error.h"

namespace platform::cloud {

struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const;
};

struct ServiceAccount {
    std::string clientEmail;
    std::string tokenUri;
    std::unique_ptr<EVP_PKEY, EvpKeyFree> privateKey;
};

// Reads a JSON credential holding "client_email", "private_key" (PEM RSA) and "token_uri". The file must be
// readable by its owner only ("permission-denied"); a missing file is "not-found", a broken one
// "invalid-credential".
ServiceAccount loadServiceAccount(const QString& path);

// The RS256-signed JWT that is exchanged for an access token: valid for an hour from `now` (seconds).
std::string signedTokenRequest(const ServiceAccount& account, qint64 now);

}  // namespace platform::cloud
