// The application's start-up routine, which the module's entry runs once the splash's first frame is on
// screen (see main.cpp). It puts the application's root in the view, opening on the splash screen, which
// paints black as its intro begins and reads nothing, so that it takes over from the entry's frame unseen.
// Once the splash has been painted, start-up runs its steps in order, each awaited: the theme and the
// translations, then the splash's intro, then the backend and the rest behind it; the splash goes on to the
// user's sign-in only when they are done. A step that fails does not leave the window empty: the error is
// printed and the root shows a page that says so.

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QDebug>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

#include "app/after_first_paint.h"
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
#include "platform/win32/first_frame_probe.h"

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

// The steps the splash needs: the theme with its fonts, then the translations and the reading direction.
// Answers the error when one fails, and the step it failed at.
QString prepareSplash(const QString& assets, QString& step) {
    try {
        step = QStringLiteral("toolkit");
        toolkit::Theme::apply(*qApp, assets);

        step = QStringLiteral("localisation");
        auto* localization = new toolkit::Localization(assets + QStringLiteral("/translations"),
                                                       plugins::Preferences::instance(), qApp);
        toolkit::Localization::setInstance(localization);
        localization->apply();
    } catch (const std::exception& error) {
        return describe(error);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return QString();
}

// How the steps behind the splash ended: empty `failure` when they all ran.
struct StartUpOutcome {
    QString failure;
    QString step;  // the step that failed
    bool serverOutOfReach = false;
};

// The steps behind the splash, from the cloud app on.
QCoro::Task<StartUpOutcome> runCloudSteps() {
    StartUpOutcome outcome;
    try {
        outcome.step = QStringLiteral("cloud app");
        co_await cloud::CloudApp::instance().initializeApp();
        // The file store's own word for its addresses, so that screens can tell them from outside links.
        co_await cloud::Storage::instance().initialize();

        outcome.step = QStringLiteral("permissions");
        co_await requestStartupPermissions();

        outcome.step = QStringLiteral("push client");
        plugins::PushClient::onBackgroundMessage(firebaseMessagingBackgroundHandler);

        outcome.step = QStringLiteral("notifications");
        torvel::NotificationService::setToastActivatorGuid(
            cloud::CloudApp::instance().option(QStringLiteral("notifications.toastActivatorGuid")));
        torvel::NotificationService::setCloudAppInitializer(
            [] { return cloud::CloudApp::instance().initializeApp(); });
        co_await torvel::NotificationService::initialize();

        // The document store keeps its own cache with offline writes, unlimited, and Qt carries the date
        // formats of every locale, so the last two steps have nothing to set here.
    } catch (const cloud::CloudException& error) {
        outcome.failure = describe(error);
        outcome.serverOutOfReach = cloud::CloudApp::isServerOutOfReach(error);
    } catch (const std::exception& error) {
        outcome.failure = describe(error);
    } catch (...) {
        outcome.failure = QStringLiteral("unknown error");
    }
    co_return outcome;
}

QCoro::Task<std::optional<QString>> retryCloudSteps(QPointer<torvel::MyApp> app);

// Hands the outcome to the root: on the gym network's server out of reach, the root's page asks again until
// it answers; otherwise start-up is over, one way or the other.
void report(const QPointer<torvel::MyApp>& app, const StartUpOutcome& outcome) {
    if (!app)
        return;  // the window closed while start-up ran: nobody is waiting for it
    if (outcome.serverOutOfReach)
        qWarning().noquote() << "Start-up waits for the gym network's server:" << outcome.failure;
    else if (!outcome.failure.isEmpty())
        qCritical().noquote() << "Start-up failed at the" << outcome.step << "step:" << outcome.failure;
    if (outcome.serverOutOfReach)
        app->waitForServer(outcome.failure, [app] { return retryCloudSteps(app); });
    else
        app->finishStartUp(outcome.failure);
}

QCoro::Task<std::optional<QString>> retryCloudSteps(QPointer<torvel::MyApp> app) {
    const StartUpOutcome outcome = co_await runCloudSteps();
    if (outcome.serverOutOfReach)
        co_return outcome.failure;
    report(app, outcome);
    co_return std::nullopt;
}

// The rest of start-up, behind the splash; `failure` is what prepareSplash() answered.
QCoro::Task<> startApplication(QPointer<torvel::MyApp> app, QString failure, QString step) {
    StartUpOutcome outcome{failure, step};
    if (failure.isEmpty())
        outcome = co_await runCloudSteps();
    report(app, outcome);
}

}  // namespace

TORVEL_MODULE_EXPORT int torvel_app_main(const TorvelModuleContext* context) {
    if (context == nullptr || context->abi_version != platform::engine::kModuleAbiVersion ||
        context->root_view == nullptr || context->messenger == nullptr) {
        return 1;
    }
    // For the start-up benchmark: the splash screen's own first paint, once the application is loaded.
    win32::installFrameProbe("TORVEL_SPLASH_SCREEN_FD", QStringLiteral("splashScreen"));
    plugins::setModuleMessenger(context->messenger);
    const QString assets = QString::fromUtf8(context->assets_path != nullptr ? context->assets_path : "");
    torvel::setAssetsFolder(assets);

    // The splash, black as its intro begins, replaces the entry's frame; the theme, the translations and
    // the intro follow it, then the backend and the rest behind the intro.
    auto* app = torvel::MyApp::whileStartingUp();
    context->root_view->setContent(app);
    QPointer<torvel::MyApp> root(app);
    new torvel::AfterFirstPaint(app->currentScreen(), [root, assets] {
        QString step;
        const QString failure = prepareSplash(assets, step);
        if (root && failure.isEmpty())
            root->startIntro();
        startApplication(root, failure, step);
    });
    return 0;
}
