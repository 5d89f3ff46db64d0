#pragma once
// What a user does on the sign-in screen: types his e-mail and password and presses the button.

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include "app/screens/common/login_screen.h"
#include "platform/toolkit/navigator.h"

// Replaces what `edit` holds with `text`, typed key by key.
inline void typeInto(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Types the account, presses the button and waits until the sign-in has ended one way or the other (the
// screen went or is idle again); false when it never ended.
inline bool signInThrough(const QPointer<torvel::LoginScreen>& screen,
                          platform::toolkit::Navigator& navigator, const QString& email,
                          const QString& password) {
    typeInto(screen->findChild<QLineEdit*>(QStringLiteral("emailField")), email);
    typeInto(screen->findChild<QLineEdit*>(QStringLiteral("passwordField")), password);
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("loginButton")), Qt::LeftButton);
    return QTest::qWaitFor(
        [&] { return !screen || navigator.currentScreen() != screen || !screen->isBusy(); }, 20000);
}
