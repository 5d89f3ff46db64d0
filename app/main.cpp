// The module's entry routine: the engine calls it once, with the root view to draw into and the module's
// side of the plug-in channels. It puts a black page in the view and returns, so that the window shows at
// once; once that page has been painted, start-up runs its steps in order, each awaited, then hands the
// view the application's root. A step that fails does not leave the window empty: the error is printed and
// the root opens on a page that shows it.

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>

#include "app/my_app.h"
#include "app/services/notification_service.h"
#include "app/utils/assets.h"
#include "platform/engine/module_abi.h"
#include "platform/engine/view.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/module_permissions/module_permissions.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/plugins/push_client/push_client.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace {

namespace toolkit = platform::toolkit;
namespace plugins = platform::plugins;

QCoro::Task<> requestStartupPermissions() {
    // The answer is not used: a refused permission changes nothing.
    co_await plugins::ModulePermissions::request(plugins::Permission::notification);
}

QCoro::Task<> firebaseMessagingBackgroundHandler(plugins::RemoteMessage message) {
    co_await cloud::CloudApp::instance().initializeApp();
    qDebug().noquote() << "Handling a background message: " + message.messageId;
}

QString describe(const std::exception& error) {
    if (const auto* platformError = dynamic_cast<const platform::engine::PlatformError*>(&error))
        return QString::fromStdString(platformError->code()) + QStringLiteral(": ") +
               QString::fromUtf8(error.what());
    return QString::fromUtf8(error.what());
}

// What the window shows until the root is ready: black, as the splash that follows, so it never flashes
// white. Its first paint on screen is the window's first frame; `afterFirstFrame` runs on the turn after
// it, or after a second if the window is not drawn by then (hidden, or on a desktop nobody looks at).
class StartingUpPage : public QWidget {
  public:
    static constexpr int kLatestStartMilliseconds = 1000;

    explicit StartingUpPage(std::function<void()> afterFirstFrame)
        : m_afterFirstFrame(std::move(afterFirstFrame)) {
        setObjectName(QStringLiteral("startingUp"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        QTimer::singleShot(kLatestStartMilliseconds, this, [this] { start(); });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::black);
        // A paint while the window is still hidden (a grab, a render) is not the window's first frame.
        if (m_afterFirstFrame && isVisible())
            QTimer::singleShot(0, this, [this] { start(); });
    }

  private:
    void start() {
        if (!m_afterFirstFrame)
            return;
        auto run = std::move(m_afterFirstFrame);
        m_afterFirstFrame = nullptr;
        run();
    }

    std::function<void()> m_afterFirstFrame;
};

QCoro::Task<> startApplication(QPointer<platform::engine::View> view, QString assets) {
    QString failure;
    QString step;
    try {
        step = QStringLiteral("toolkit");
        toolkit::Theme::apply(*qApp, assets);

        step = QStringLiteral("localisation");
        auto* localization = new toolkit::Localization(assets + QStringLiteral("/translations"),
                                                       plugins::Preferences::instance(), qApp);
        toolkit::Localization::setInstance(localization);
        localization->apply();

        step = QStringLiteral("cloud app");
        co_await cloud::CloudApp::instance().initializeApp();
        // The file store's own word for its addresses, so that screens can tell them from outside links.
        co_await cloud::Storage::instance().initialize();

        step = QStringLiteral("permissions");
        co_await requestStartupPermissions();

        step = QStringLiteral("push client");
        plugins::PushClient::onBackgroundMessage(firebaseMessagingBackgroundHandler);

        step = QStringLiteral("notifications");
        torvel::NotificationService::setToastActivatorGuid(
            cloud::CloudApp::instance().option(QStringLiteral("notifications.toastActivatorGuid")));
        torvel::NotificationService::setCloudAppInitializer(
            [] { return cloud::CloudApp::instance().initializeApp(); });
        co_await torvel::NotificationService::initialize();

        // The document store keeps its own cache with offline writes, unlimited, and Qt carries the date
        // formats of every locale, so the last two steps have nothing to set here.
    } catch (const std::exception& error) {
        failure = describe(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty())
        qCritical().noquote() << "Start-up failed at the" << step << "step:" << failure;
    if (view)
        view->setContent(new torvel::MyApp(failure));
}

}  // namespace

TORVEL_MODULE_EXPORT int torvel_module_main(const TorvelModuleContext* context) {
    if (context == nullptr || context->abi_version != platform::engine::kModuleAbiVersion ||
        context->root_view == nullptr || context->messenger == nullptr) {
        return 1;
    }
    plugins::setModuleMessenger(context->messenger);
    const QString assets = QString::fromUtf8(context->assets_path != nullptr ? context->assets_path : "");
    torvel::setAssetsFolder(assets);

    // The theme, the fonts, the translations and the backend are read after the window's first frame.
    QPointer<platform::engine::View> view(context->root_view);
    context->root_view->setContent(new StartingUpPage([view, assets] { startApplication(view, assets); }));
    return 0;
}
