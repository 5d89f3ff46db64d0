// Renders the toolkit's pieces offscreen in both languages so they can be looked at:
//   QT_QPA_PLATFORM=offscreen toolkit_gallery <folder>
// writes <folder>/<piece>_<locale>.png.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

using namespace platform::toolkit;

namespace {

// The locale is read from the shared Localization on every call, so the sample texts follow main's
// loop as it switches language.
bool arabic() {
    return Localization::instance()->locale() == QLatin1String("ar");
}

// Builds one page in the current language: a headline, wrapping body text, an input field and one
// button for each variant. The returned widget has no parent, so whoever receives it owns it.
QWidget* samplePage(bool dark) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("samplePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto* title =
        new QLabel(arabic() ? QStringLiteral("برنامج التمارين") : QStringLiteral("Training program"), page);
    title->setFont(Theme::headline());
    auto* body =
        new QLabel(arabic() ? QStringLiteral("ثلاث مجموعات من 12 تكرارًا، راحة 90 ثانية بين كل مجموعة.")
                            : QStringLiteral("Three sets of 12 reps, 90 seconds of rest between sets."),
                   page);
    body->setWordWrap(true);
    auto* field = new QLineEdit(page);
    field->setPlaceholderText(arabic() ? QStringLiteral("البريد الإلكتروني") : QStringLiteral("E-mail"));
    auto* filled = new QPushButton(tr(QStringLiteral("save")), page);
    auto* tonal = new QPushButton(tr(QStringLiteral("apply")), page);
    // Each variant is set on its own button, so all the button styles appear side by side in one
    // image.
    Theme::setVariant(tonal, "tonal");
    auto* outlined = new QPushButton(tr(QStringLiteral("cancel")), page);
    Theme::setVariant(outlined, "outlined");
    auto* danger = new QPushButton(tr(QStringLiteral("delete")), page);
    Theme::setVariant(danger, "danger");
    auto* row = new QHBoxLayout();
    for (auto* button : {filled, tonal, outlined, danger}) {
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addWidget(field);
    layout->addLayout(row);
    layout->addStretch(1);
    if (dark) {
        Theme::makeDark(page);
    }
    return page;
}

// Several passes let events that earlier passes post, such as layout and show events, run before
// the grab. Five is a fixed count, not a wait on any condition.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Images go to the first argument, or else to the working directory; mkpath creates the folder
    // if it is absent.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    // Preferences lives in a throwaway folder, so anything Localization stores while the locale
    // switches never touches the user's real settings.
    QTemporaryDir prefsDir;
    platform::plugins::Preferences preferences(prefsDir.path());
    const QString assets = QStringLiteral(TORVEL_ASSETS_DIR);
    Theme::apply(app, assets);
    Localization localization(assets + QStringLiteral("/translations"), preferences);
    // Registered as the shared instance before any page is built, because arabic() reads the
    // locale through it.
    Localization::setInstance(&localization);
    localization.apply();

    for (const QString& locale : {QStringLiteral("ar"), QStringLiteral("en")}) {
        localization.setLocale(locale);
        QWidget window;
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new Navigator(&window);
        layout->addWidget(navigator);
        // The navigator is registered for this iteration only and cleared with nullptr at the end,
        // before the window that owns it is destroyed.
        setNavigatorKey(navigator);
        navigator->push(samplePage(false));
        window.show();
        settle();

        Message message;
        message.kind = MessageKind::Error;
        message.text = tr(QStringLiteral("error_prefix")) + QStringLiteral("…");
        message.persistent = true;
        navigator->messageBar()->showMessage(message);
        settle();
        window.grab().save(out + QStringLiteral("/page_%1.png").arg(locale));

        // The bar is dismissed before the dark page is pushed, so the next image shows the page
        // without the message.
        navigator->messageBar()->dismiss();
        navigator->push(samplePage(true));
        settle();
        window.grab().save(out + QStringLiteral("/dark_%1.png").arg(locale));

        auto* confirmDialog =
            new ConfirmDialog(&window, tr(QStringLiteral("delete")),
                              arabic() ? QStringLiteral("هل تريد حذف هذا اللاعب؟ لا يمكن التراجع عن ذلك.")
                                       : QStringLiteral("Delete this player? This cannot be undone."),
                              tr(QStringLiteral("yes")), tr(QStringLiteral("no")));
        confirmDialog->open();
        settle();
        confirmDialog->grab().save(out + QStringLiteral("/confirm_%1.png").arg(locale));
        // The dialog is closed before it is deleted.
        confirmDialog->done(0);
        delete confirmDialog;

        auto* progress = ProgressDialog::start(&window, tr(QStringLiteral("please_wait")));
        settle();
        progress->grab().save(out + QStringLiteral("/progress_%1.png").arg(locale));
        // The later settle lets whatever finish() posts run before the iteration ends.
        progress->finish();
        settle();
        setNavigatorKey(nullptr);
    }
    return 0;
}
