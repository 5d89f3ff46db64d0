// GoogleTest main for tests that need the application object; they run on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/cloud/accounts/password_hash.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The tests make and sign in thousands of accounts: their passwords are hashed at the least cost, here
    // and in the servers they start (TorvelServerProcess passes it on). The tests that need the real cost
    // set it themselves.
    platform::cloud::setPasswordHashCost(platform::cloud::leastPasswordHashCost());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
