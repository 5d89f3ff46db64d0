#pragma once
// Sends the push messages the app builds, so that no installation of the app holds the service-account key.
//
// For each operation the relay reads the credential and POSTs one message per recipient with an access token,
// which it obtains by exchanging a signed request and keeps for later operations until shortly before it
// expires (or until the messaging service refuses it). Copies of a relay share the token they hold. Calls
// block on the network; run them off the UI thread. Never logs the key or a token.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "platform/cloud/push/push_error.h"

namespace platform::cloud {

struct ServiceAccount;

struct PushRelayConfig {
    QString credentialPath;  // JSON service-account credential, mode 0600
    // Scheme and host, e.g. "https://push.example"; the path is /v1/projects/...
    QString messagingBaseAddress;
    QString projectId;
    std::function<qint64()> now;  // seconds since the epoch; the system clock when empty
};

struct SendOperation {
    QStringList tokens;  // the recipients' device tokens
    // {"message": {...everything but "token"...}}; the relay adds "token" per recipient, keeping the key
    // order.
    QByteArray body;
};

class PushRelay {
  public:
    explicit PushRelay(PushRelayConfig config);

    // The HTTP status the messaging service answered for each token, in order (0 when it could not be
    // reached). Throws PushError for a bad credential or body ("permission-denied", "not-found",
    // "invalid-credential", "invalid-argument") or when no access token was granted ("unauthenticated",
    // "network-request-failed").
    QList<int> send(const SendOperation& operation) const;

    QString sendAddress() const;

  private:
    struct HeldToken;
    std::string accessToken(const ServiceAccount& account, qint64 now) const;
    void forgetToken(const std::string& token) const;

    PushRelayConfig m_config;
    std::shared_ptr<HeldToken> m_held;
};

}  // namespace platform::cloud
