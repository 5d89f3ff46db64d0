/*
 * Drives the program's navigator for the screen tools, holding the one signed-in account and the
 * notes of what went wrong. signIn clears the stage before it switches accounts, so no screen or
 * dialog of the previous account is left behind. alone, home, adminHome and push place screens on
 * the navigator. waitUntil and adminHome add to the notes instead of failing, so a picture is
 * still taken. picture paints the open dialogs onto a grab of the navigator, and takeNotes hands
 * the notes over and empties them.
 */
#include "tools/screens/stage.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QToolButton>
#include <QtTest/QTest>

#include "app/screens/admin/dashboard_screen.h"
#include "app/splash_screen.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/navigator.h"
#include "tools/screens/event_wait.h"

namespace torvel::screens {

namespace {

// The visible windows that belong to the navigator's window: its dialogs.
QList<QWidget*> dialogsOver(QWidget* window) {
    QList<QWidget*> dialogs;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Only visible windows whose parent lies in `window` are kept, so hidden dialogs and
        // windows parented elsewhere are not closed or painted.
        if (top != window && top->isVisible() && top->parentWidget() != nullptr &&
            top->parentWidget()->window() == window)
            dialogs << top;
    }
    return dialogs;
}

}  // namespace

Stage::Stage(platform::toolkit::Navigator& navigator, const Network& network, QString superAdminEmail)
    : m_navigator(navigator), m_network(network), m_superAdmin(std::move(superAdminEmail)) {}

void Stage::signIn(Account account) {
    // Asking for the account already signed in leaves everything as it is, including the open
    // screens and dialogs.
    if (account == m_account)
        return;
    clear();
    auto& auth = cloud::Auth::instance();
    await(auth.signOut(), "signing out");
    // The account is recorded as signed out between the two steps, so a sign-in that does not
    // complete is not taken for the old account on the next call.
    m_account = Account::SignedOut;
    QString email;
    switch (account) {
        case Account::SignedOut:
            // SignedOut needs nothing past signing out.
            return;
        case Account::SuperAdmin:
            email = m_superAdmin;
            break;
        case Account::GymOwner:
            email = m_network.ownerEmail;
            break;
        case Account::SuspendedGymOwner:
            email = m_network.suspendedOwnerEmail;
            break;
        case Account::Coach:
            email = m_network.coachEmail;
            break;
        case Account::Player:
            email = m_network.playerEmail;
            break;
        case Account::DarkGymOwner:
            email = m_network.darkOwnerEmail;
            break;
        case Account::DarkCoach:
            email = m_network.darkCoachEmail;
            break;
        case Account::DarkPlayer:
            email = m_network.darkPlayerEmail;
            break;
    }
    // Every seeded account shares the one seed password.
    await(auth.signIn(email, QString::fromLatin1(kSeedPassword)), "signing in");
    m_account = account;
}

void Stage::clear() {
    for (QWidget* dialog : dialogsOver(&m_navigator)) {
        // A QDialog is rejected rather than closed, so a dialog waiting in exec() ends with the
        // Rejected result.
        if (auto* asDialog = qobject_cast<QDialog*>(dialog))
            asDialog->reject();
        else
            dialog->close();
    }
    auto* blank = new QWidget();
    blank->setObjectName(QStringLiteral("blankRoute"));
    // A named blank widget replaces every route, so the next screen starts from a known, empty
    // stack.
    m_navigator.pushAndRemoveAll(blank);
    m_navigator.finishTransitions();
    // Pending deferred deletions are delivered now, so widgets given to deleteLater are gone
    // before the next screen is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QWidget* Stage::alone(QWidget* screen) {
    m_navigator.pushAndRemoveAll(screen);
    return screen;
}

QWidget* Stage::home(HomeScreen home) {
    QWidget* screen = SplashScreen::buildHome(home);
    m_navigator.replaceWithFade(screen);
    return screen;
}

DashboardScreen* Stage::adminHome(int tab) {
    auto* screen = qobject_cast<DashboardScreen*>(home(HomeScreen::Dashboard));
    m_navigator.finishTransitions();
    if (tab != 0) {
        // The tab's button is found by name: tab 2 looks for "navItem2". Transitions are finished
        // first so the clicked button belongs to the settled screen.
        auto* item = screen->findChild<QToolButton*>(QStringLiteral("navItem%1").arg(tab));
        if (item == nullptr)
            m_notes << QStringLiteral("no navItem%1 on the administrator's home").arg(tab);
        else
            QTest::mouseClick(item, Qt::LeftButton);
    }
    return screen;
}

void Stage::pushWidget(QWidget* screen) {
    m_navigator.finishTransitions();
    m_navigator.push(screen);
}

void Stage::waitUntil(const char* what, const std::function<bool()>& condition) {
    // A timeout only adds a note, and the caller goes on to take its picture.
    if (!waitFor(condition, 10000))
        m_notes << QStringLiteral("never happened: %1").arg(QString::fromUtf8(what));
}

QImage Stage::picture() {
    // The grab is converted to a premultiplied ARGB format, which QPainter can draw on.
    QImage image = m_navigator.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QPoint origin = m_navigator.mapToGlobal(QPoint(0, 0));
    for (QWidget* dialog : dialogsOver(&m_navigator))
        painter.drawPixmap(dialog->mapToGlobal(QPoint(0, 0)) - origin, dialog->grab());
    painter.end();
    return image;
}

QStringList Stage::takeNotes() {
    QStringList notes;
    // Swapping hands over the notes and leaves m_notes empty for the next screen.
    notes.swap(m_notes);
    return notes;
}

}  // namespace torvel::screens
