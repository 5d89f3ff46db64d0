#pragma once
// The module's view of the cloud app core: the project options and public settings of the installation
// (read at start-up, and again as the network's server gives new ones), app instances, and push-message
// sending through the backend's relay.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "platform/engine/async_method_call.h"

namespace cloud {

using CloudException = platform::engine::PlatformError;

class CloudApp {
  public:
    static CloudApp& instance();

    // Initialises the default app and caches the installation's options, which follow from then on the
    // network settings the gym network's server gives when it is reached again; fails "unavailable" with the
    // reason when the backend could not be opened. A backend kept closed by a server out of reach is
    // asked again at each call.
    QCoro::Task<> initializeApp();
    // Whether initializeApp failed only because the gym network's server could not be reached.
    static bool isServerOutOfReach(const CloudException& error);
    // Lets a named secondary instance go once its accounts are created.
    QCoro::Task<> deleteApp(const QString& name);

    // A cached setting ("superAdminEmail", "webHost", "chat.clickToChatAddress", ...); empty before
    // initializeApp or when unset.
    QString option(const QString& key) const { return m_options.value(key); }
    void setOptionForTesting(const QString& key, const QString& value) { m_options.insert(key, value); }

  private:
    void takeOptions(const platform::engine::EncodableValue& options);
    // Takes the options the native half sends when the network's settings change.
    void followOptions();

    QMap<QString, QString> m_options;
};

class Messaging {
  public:
    // One send operation: the body is the JSON text of {"message": {...}} without "token"; the answer holds
    // the HTTP status of each recipient in order (0 when the service could not be reached).
    static QCoro::Task<QList<int>> send(const QStringList& tokens, const QByteArray& body);
};

}  // namespace cloud
