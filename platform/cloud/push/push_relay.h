#pragma once
// Sends the push messages the app builds, so that no installation of the app holds the service-account key.
//
// For each operation the relay reads the credential, exchanges a signed request for one access token and
// POSTs one message per recipient. Calls block on the network; run them off the UI thread. Never logs the key
// or a token.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/cloud/push/push_error.h"

namespace platform::cloud {

struct PushRelayConfig {
    QString credentialPath;        // JSON service-account credential, mode 0600
    QString messagingBaseAddress;  // scheme and host, e.g. "https://push.example"; the path is /v1/projects/...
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
    PushRelayConfig m_config;
};

}  // namespace platform::cloud
