// A stand-in application module for tests of the engine and the host. What it saw at its entry is left
// on the root view as properties; with TORVEL_FAKE_MODULE_CLOSE set it reports its window once visible (and
// which libraries that should wait for their first use are loaded by then) and closes it, as a user would.

#include <QFile>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "platform/engine/method_channel.h"
#include "platform/engine/module_abi.h"
#include "platform/engine/view.h"

namespace {

platform::engine::MethodChannel* echoChannel = nullptr;

// Which of the libraries the program should load only when first needed are in the process: sound, the push
// relay's HTTP, and the network's client with its gRPC, protobuf, abseil and TLS.
QString loadedLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral(" (unknown)");
    const QByteArray mapped = maps.readAll();
    QString loaded;
    for (const char* name :
         {"libQt6Multimedia", "libcpp-httplib", "libtorvel_desktop_audio", "libtorvel_push_relay",
          "libtorvel_network_client", "libtorvel_cloud_rpc", "libgrpc", "libprotobuf", "libabsl", "libssl"}) {
        if (mapped.contains(name))
            loaded += QLatin1Char(' ') + QLatin1String(name);
    }
    return loaded;
}

void reportAndCloseWhenVisible(QWidget* window) {
    auto* timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer] {
        if (!window->isVisible())
            return;
        timer->stop();
        QRect g = window->geometry();
        std::printf("visible title=%s geometry=%d,%d,%d,%d\n", window->windowTitle().toUtf8().constData(),
                    g.x(), g.y(), g.width(), g.height());
        std::printf("loaded while visible:%s\n", loadedLibraries().toUtf8().constData());
        std::fflush(stdout);
        window->close();
    });
    timer->start(10);
}

}  // namespace

TORVEL_MODULE_EXPORT int torvel_module_main(const TorvelModuleContext* context) {
    if (qEnvironmentVariableIsSet("TORVEL_FAKE_MODULE_REFUSE"))
        return 3;
    auto* view = context->root_view;
    QStringList arguments;
    for (int i = 0; i < context->argc; ++i)
        arguments << QString::fromUtf8(context->argv[i]);
    view->setProperty("entryArguments", arguments);
    view->setProperty("windowVisibleAtEntry", view->window()->isVisible());
    view->setProperty("assetsPath", QString::fromUtf8(context->assets_path));

    // Answers "echo" calls from the native side, so tests can see the module's messenger works.
    echoChannel = new platform::engine::MethodChannel(context->messenger, "test/echo");
    echoChannel->setMethodCallHandler(
        [](const platform::engine::MethodCall& call, auto result) { result->success(call.arguments); });

    auto* content = new QLabel(QStringLiteral("fake module"));
    view->setContent(content);
    if (qEnvironmentVariableIsSet("TORVEL_FAKE_MODULE_CLOSE")) {
        QTimer::singleShot(0, view, [view] { reportAndCloseWhenVisible(view->window()); });
    }
    return 0;
}

TORVEL_MODULE_EXPORT void torvel_module_shutdown() {
    delete echoChannel;
    echoChannel = nullptr;
}
