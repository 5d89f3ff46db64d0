/*
 * Tests the module-side permission client against the permissions plug-in's native half over an
 * in-process messenger. The fixture installs the messenger's module side as the global module
 * messenger in SetUp and clears it in TearDown, so calls through ModulePermissions reach the
 * plug-in bound to the host side. The tests check that the desktop grants each permission without
 * asking and has no settings page. They also check that the native half refuses unknown
 * permissions and methods, that a request fails with no native half, and that a scripted answer
 * lasts only until it is cleared.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "platform/engine/async_method_call.h"
#include "platform/engine/binary_messenger.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/module_permissions/module_permissions.h"
#include "platform/plugins/permissions/permissions_plugin.h"
#include "tests/support/channel_call.h"

using platform::plugins::ModulePermissions;
using platform::plugins::Permission;
using platform::plugins::PermissionStatus;

namespace {

// The module's client on one side of a messenger, the permissions plug-in's native half on the other.
class PermissionsChannel : public ::testing::Test {
  protected:
    void SetUp() override { platform::plugins::setModuleMessenger(&m_messenger.moduleSide()); }
    void TearDown() override { platform::plugins::setModuleMessenger(nullptr); }

    platform::engine::Messenger m_messenger;
    // Declared after m_messenger so the messenger exists when the plug-in takes its host side.
    platform::plugins::PermissionsPlugin m_plugin{&m_messenger.hostSide()};
};

class DesktopAnswers : public PermissionsChannel, public ::testing::WithParamInterface<Permission> {};

TEST_P(DesktopAnswers, TheDesktopGrantsWithoutAsking) {
    // Both request and status answer granted, so nothing is ever asked of the user.
    EXPECT_EQ(QCoro::waitFor(ModulePermissions::request(GetParam())), PermissionStatus::granted);
    EXPECT_EQ(QCoro::waitFor(ModulePermissions::status(GetParam())), PermissionStatus::granted);
}

INSTANTIATE_TEST_SUITE_P(Permissions, DesktopAnswers,
                         ::testing::Values(Permission::notification, Permission::photos));

TEST_F(PermissionsChannel, ThereIsNoSettingsPageToOpen) {
    EXPECT_FALSE(QCoro::waitFor(ModulePermissions::openAppSettings()));
}

TEST_F(PermissionsChannel, TheNativeHalfRefusesWhatItDoesNotKnow) {
    using platform::engine::EncodableValue;
    // Sends a raw channel call with a map argument, bypassing ModulePermissions, to see what the
    // native half itself answers.
    auto call = [&](const std::string& method, const char* permission) {
        return torvel::testing::callChannel(&m_messenger.moduleSide(), platform::plugins::kPermissionsChannel,
                                            method,
                                            {{EncodableValue("permission"), EncodableValue(permission)}});
    };
    // A known permission answers with the string "granted". An unknown permission or an unknown
    // method throws PlatformError rather than returning a status.
    EXPECT_EQ(call("request", "photos"), EncodableValue("granted"));
    EXPECT_THROW(call("request", "camera"), platform::engine::PlatformError);
    EXPECT_THROW(call("forget", "photos"), platform::engine::PlatformError);
}

TEST(ModulePermissions, WithoutTheNativeHalfARequestFails) {
    // A messenger with no plug-in on its host side, so a request has nothing to answer it.
    platform::engine::Messenger bare;
    platform::plugins::setModuleMessenger(&bare.moduleSide());
    // awaitTask lets the PlatformError escape to EXPECT_THROW instead of the request yielding a
    // status.
    EXPECT_THROW(torvel::testing::awaitTask(ModulePermissions::request(Permission::photos)),
                 platform::engine::PlatformError);
    // Reset by hand because this test has no fixture to clear the global messenger.
    platform::plugins::setModuleMessenger(nullptr);
}

struct ScriptCase {
    Permission scripted;
    PermissionStatus answer;
    Permission other;
};

class ScriptedAnswers : public PermissionsChannel, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptedAnswers, AScriptedAnswerHoldsForItsPermissionOnlyUntilCleared) {
    const auto& c = GetParam();
    // The script overrides both request and status for its own permission only, while the other
    // permission stays granted.
    ModulePermissions::scriptAnswer(c.scripted, c.answer);
    EXPECT_EQ(QCoro::waitFor(ModulePermissions::request(c.scripted)), c.answer);
    EXPECT_EQ(QCoro::waitFor(ModulePermissions::status(c.scripted)), c.answer);
    EXPECT_EQ(QCoro::waitFor(ModulePermissions::request(c.other)), PermissionStatus::granted);
    // Passing nullopt clears the script, so the permission falls back to granted and the script
    // does not outlast the case.
    ModulePermissions::scriptAnswer(c.scripted, std::nullopt);
    EXPECT_EQ(QCoro::waitFor(ModulePermissions::request(c.scripted)), PermissionStatus::granted);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptedAnswers,
    ::testing::Values(ScriptCase{Permission::photos, PermissionStatus::denied, Permission::notification},
                      ScriptCase{Permission::photos, PermissionStatus::limited, Permission::notification},
                      ScriptCase{Permission::notification, PermissionStatus::permanentlyDenied,
                                 Permission::photos}));

}  // namespace
