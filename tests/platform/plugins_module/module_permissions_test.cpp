#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "platform/plugins/module_permissions/module_permissions.h"

using platform::plugins::ModulePermissions;
using platform::plugins::Permission;
using platform::plugins::PermissionStatus;

namespace {

class DesktopAnswers : public ::testing::TestWithParam<Permission> {};

TEST_P(DesktopAnswers, TheDesktopGrantsWithoutAsking) {
    EXPECT_EQ(QCoro::waitFor(ModulePermissions::request(GetParam())), PermissionStatus::granted);
    EXPECT_EQ(ModulePermissions::status(GetParam()), PermissionStatus::granted);
}

INSTANTIATE_TEST_SUITE_P(Permissions, DesktopAnswers,
                         ::testing::Values(Permission::notification, Permission::photos));

TEST(ModulePermissions, ThereIsNoSettingsPageToOpen) {
    EXPECT_FALSE(QCoro::waitFor(ModulePermissions::openAppSettings()));
}

struct ScriptCase {
    Permission scripted;
    PermissionStatus answer;
    Permission other;
};

class ScriptedAnswers : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptedAnswers, AScriptedAnswerHoldsForItsPermissionOnlyUntilCleared) {
    const auto& c = GetParam();
    ModulePermissions::scriptAnswer(c.scripted, c.answer);
    EXPECT_EQ(QCoro::waitFor(ModulePermissions::request(c.scripted)), c.answer);
    EXPECT_EQ(QCoro::waitFor(ModulePermissions::request(c.other)), PermissionStatus::granted);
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
