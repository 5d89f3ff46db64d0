// Draws every screen of the program for review: seeds a realistic network on a scratch data folder, opens
// each screen of the table as the app would, in Arabic and English, at 800×600 and 1600×1000, and writes
// <screen>_<language>_<width>x<height>.png into a folder it prints on the last line.
//
//   torvel-screens [folder [screen-name-prefix ...]]
//
// Without a folder the pictures go to a new folder under the system's temporary folder.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>

#include "app/splash_screen.h"
#include "app/utils/image_picker.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "tools/screens/event_wait.h"
#include "tools/screens/scratch_app.h"
#include "tools/screens/screen_table.h"
#include "tools/screens/seed.h"
#include "tools/screens/stage.h"

namespace {

using namespace torvel::screens;

void say(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

// Keeps the program's warnings and drops its debug lines (the screens log every step) and what the
// offscreen platform says about every dialog.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.contains(QLatin1String("propagateSizeHints")))
        return;
    say(QStringLiteral("  (%1)").arg(message));
}

bool wanted(const QString& name, const QStringList& prefixes) {
    if (prefixes.isEmpty())
        return true;
    for (const QString& prefix : prefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/torvel-screens-data-XXXXXX"));
    if (!scratch.isValid()) {
        say(QStringLiteral("cannot make a scratch folder: ") + scratch.errorString());
        return 1;
    }
    ScratchApp::redirectUserFolders(scratch.path());
    if (qEnvironmentVariableIsEmpty("TORVEL_SCREENS_VERBOSE"))
        qInstallMessageHandler(quietMessages);
    QApplication application(argc, argv);

    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString folder = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (folder.isEmpty()) {
        QTemporaryDir output(QDir::tempPath() + QStringLiteral("/torvel-screens-XXXXXX"));
        output.setAutoRemove(false);
        folder = output.path();
    }
    if (!QDir().mkpath(folder)) {
        say(QStringLiteral("cannot make the folder ") + folder);
        return 1;
    }
    folder = QDir(folder).absolutePath();

    ScratchApp app(scratch.path(), QStringLiteral(TORVEL_SOURCE_ASSETS));
    if (const QString error = app.open(); !error.isEmpty()) {
        say(QStringLiteral("cannot start: ") + error);
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    Network network;
    try {
        network = seedNetwork(QString::fromLatin1(ScratchApp::kSuperAdmin),
                              scratch.filePath(QStringLiteral("temporary/pictures")));
    } catch (const std::exception& error) {
        say(QStringLiteral("seeding failed: ") + QString::fromUtf8(error.what()));
        return 1;
    }
    say(QStringLiteral("seeded %1 gyms, %2 coaches, %3 players, %4 ads in %5 ms")
            .arg(network.gyms.size())
            .arg(network.coaches.size())
            .arg(network.players.size())
            .arg(network.ads.size())
            .arg(clock.elapsed()));

    // The file dialog answers with a poster; the splash keeps waiting so that it can be seen.
    torvel::setImagePickerForTesting([&network](QWidget*) { return network.posterFile; });
    torvel::SplashScreen::setWaitMillisecondsForTesting(24 * 3600 * 1000);

    Stage stage(app.navigator(), network, QString::fromLatin1(ScratchApp::kSuperAdmin));
    QStringList troubles;
    int written = 0;
    for (const Shot& shot : shots()) {
        if (!wanted(shot.name, arguments))
            continue;
        for (const char* language : {"ar", "en"}) {
            for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
                const QString name = QStringLiteral("%1_%2_%3x%4")
                                         .arg(shot.name, QString::fromLatin1(language))
                                         .arg(size.width())
                                         .arg(size.height());
                try {
                    stage.signIn(shot.account);
                    stage.clear();
                    app.localization().setLocale(QString::fromLatin1(language));
                    app.navigator().resize(size);
                    settle(&app.navigator());
                    shot.open(stage);
                    const Settling settling = settle(&app.navigator(), shot.showsProgress);
                    QStringList notes = stage.takeNotes();
                    if (!settling.quiet)
                        notes << QStringLiteral("still busy after %1 ms: %2")
                                     .arg(settling.elapsed)
                                     .arg(settling.busy.join(QStringLiteral(", ")));
                    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
                    if (!stage.picture().save(file))
                        notes << QStringLiteral("cannot write ") + file;
                    else
                        ++written;
                    say(QStringLiteral("%1 (%2 ms)%3")
                            .arg(name)
                            .arg(settling.elapsed)
                            .arg(notes.isEmpty() ? QString()
                                                 : QStringLiteral(": ") + notes.join(QStringLiteral("; "))));
                    for (const QString& note : notes)
                        troubles << name + QStringLiteral(": ") + note;
                } catch (const std::exception& error) {
                    troubles << name + QStringLiteral(": ") + QString::fromUtf8(error.what());
                    say(troubles.last());
                }
            }
        }
    }
    stage.clear();
    torvel::setImagePickerForTesting({});
    torvel::SplashScreen::setWaitMillisecondsForTesting(0);

    say(QStringLiteral("%1 pictures in %2 s").arg(written).arg(clock.elapsed() / 1000));
    if (!troubles.isEmpty()) {
        say(QStringLiteral("worth a look:"));
        for (const QString& trouble : troubles)
            say(QStringLiteral("  ") + trouble);
    }
    std::printf("%s\n", qPrintable(folder));
    return written > 0 ? 0 : 1;
}
