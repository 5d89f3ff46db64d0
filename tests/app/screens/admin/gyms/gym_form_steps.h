#pragma once
// What the super administrator does on the add-gym form: fills a new gym in and saves it.

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include "app/screens/admin/add_tenant_screen.h"
#include "platform/toolkit/navigator.h"

// The gym and owner's password fillNewGym types.
inline const QString kNewGymName = QStringLiteral("Iron House");
inline const QString kNewGymPassword = QStringLiteral("secret9");

// Fills the form of a new gym with one branch, "Main", whose owner signs in with `email` (typed with spaces
// around it) and kNewGymPassword.
inline void fillNewGym(torvel::AddTenantScreen* screen, const QString& email) {
    auto field = [screen](const char* name) {
        return screen->findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    field("brandNameField")->setText(kNewGymName);
    field("ownerNameField")->setText(QStringLiteral("Owner"));
    field("emailField")->setText(QStringLiteral("  ") + email + QStringLiteral(" "));
    field("passwordField")->setText(kNewGymPassword);
    field("phoneField")->setText(QStringLiteral("0770"));
    field("newBranchField")->setText(QStringLiteral("Main"));
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("addBranchButton")), Qt::LeftButton);
}

// Presses save and waits until the screen closed or went idle again; false when it never did.
inline bool saveGymForm(const QPointer<torvel::AddTenantScreen>& screen,
                        platform::toolkit::Navigator& navigator) {
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    const bool ended = QTest::qWaitFor([&] { return !screen || !screen->isBusy(); }, 20000);
    navigator.finishTransitions();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ended;
}
