// The module's entry routine: the engine calls it once, with the root view to draw into and the module's
// side of the plug-in channels. The splash's intro begins on black with everything faded out, so its first
// frame needs nothing of the application: the entry paints that frame itself, with only the libraries the
// program has loaded already, and once it is on screen loads the application (app_main.h) and runs its
// start-up routine, which puts the root on the splash in its place. Loading the application, its screens
// and the libraries they need is most of the time start-up takes before anything shows; here it runs while
// the splash does. An application that cannot be loaded leaves a page that says so, never an empty window.

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <string>

#include "app/after_first_paint.h"
#include "app/app_main.h"
#include "platform/engine/engine.h"
#include "platform/engine/module_abi.h"
#include "platform/engine/view.h"
#include "platform/win32/first_frame_probe.h"

namespace {

// The splash's first frame: black, as its intro begins.
class SplashFirstFrame : public QWidget {
  public:
    SplashFirstFrame() {
        setObjectName(QStringLiteral("splashFirstFrame"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The application could not be loaded: says so on the splash's black, in Arabic, the program's first
    // language (the translations are the application's to read), with the reason underneath.
    void showFailure(const QString& reason) {
        setLayoutDirection(Qt::RightToLeft);
        QPalette text = palette();
        text.setColor(QPalette::WindowText, Qt::white);
        auto* column = new QVBoxLayout(this);
        column->addStretch(1);
        // The reason, a path and the system's words, reads left to right inside the Arabic sentence.
        const QString details = QStringLiteral("تفاصيل الخطأ: ") + QChar(0x2066) + reason + QChar(0x2069);
        for (const auto& [name, line] :
             {std::pair{"startupFailureTitle", QStringLiteral("تعذّر تشغيل التطبيق")},
              std::pair{"startupFailureBody",
                        QStringLiteral("حدث خطأ أثناء التشغيل. أعد تثبيت البرنامج، وإذا "
                                       "تكرّر الخطأ فتواصل مع الدعم الفني.")},
              std::pair{"startupFailureDetails", details}}) {
            auto* label = new QLabel(line, this);
            label->setObjectName(QString::fromLatin1(name));
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            label->setPalette(text);
            column->addWidget(label);
        }
        auto* title = findChild<QLabel*>(QStringLiteral("startupFailureTitle"));
        QFont larger = title->font();
        larger.setPointSizeF(larger.pointSizeF() * 1.5);
        larger.setBold(true);
        title->setFont(larger);
        column->addStretch(2);
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// The application's file, beside this module.
QString applicationFile(const TorvelModuleContext& context) {
    const QFileInfo module(QString::fromStdString(context.engine->modulePath()));
    return module.dir().filePath(QString::fromLatin1(torvel::kApplicationFile));
}

// Loads the application and runs its start-up routine with the engine's context; answers the reason when
// it cannot.
QString startApplication(const TorvelModuleContext& context) {
    const QString file = applicationFile(context);
    std::string error;
    auto routine = reinterpret_cast<TorvelModuleEntry>(
        platform::engine::Engine::loadModuleRoutine(file.toStdString(), torvel::kApplicationRoutine, error));
    if (routine == nullptr)
        return QString::fromStdString(error);
    if (const int status = routine(&context); status != 0)
        return file + QStringLiteral(" refused to start (%1)").arg(status);
    return QString();
}

}  // namespace

TORVEL_MODULE_EXPORT int torvel_module_main(const TorvelModuleContext* context) {
    if (context == nullptr || context->abi_version != platform::engine::kModuleAbiVersion ||
        context->root_view == nullptr || context->messenger == nullptr || context->engine == nullptr) {
        return 1;
    }
    // Without the application there is nothing to start, as without the module itself: no window.
    if (!QFileInfo(applicationFile(*context)).isFile()) {
        qCritical().noquote() << "Start-up failed: the application" << applicationFile(*context)
                              << "is missing";
        return 1;
    }
    // For the start-up benchmark: the splash's first frame is the first frame with content.
    win32::installFrameProbe("TORVEL_SPLASH_FRAME_FD", QStringLiteral("splashFirstFrame"));

    auto* frame = new SplashFirstFrame();
    context->root_view->setContent(frame);
    // The context lives only as long as this call; what it points to lives as long as the engine.
    new torvel::AfterFirstPaint(frame, [context = *context, frame] {
        const QString failure = startApplication(context);
        if (failure.isEmpty())
            return;
        qCritical().noquote() << "Start-up failed: the application could not be loaded:" << failure;
        frame->showFailure(failure);
    });
    return 0;
}
