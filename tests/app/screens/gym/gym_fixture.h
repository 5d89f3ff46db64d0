/*
 * Extends the admin fixture for gym screens: SetUp adds the owner's account and signs him in, then
 * tests call seedGym and seedCoach to write the tenant and coach documents that the screens query.
 * seedGym ties the gym to the owner's email and gives it two branches, North and South; the extra
 * map of either seeder overrides defaults key by key or adds keys. find and waitFor are thin
 * wrappers over Qt's findChild and qWaitFor used by every gym test.
 */
#pragma once
// A gym owner signed in on the embedded backend, with helpers that seed his gym, its coaches and players.

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "platform/plugins/cloud_auth/client/auth.h"
#include "tests/app/screens/admin/home/admin_fixture.h"

inline constexpr char kOwner[] = "owner@torvel.test";
// The gym id is both the tenants/ document id and the tenantId written on each coach, so queries
// by tenant match the seeded people.
inline constexpr char kGym[] = "gymA";

class GymFixture : public AdminFixture {
  protected:
    void SetUp() override {
        AdminFixture::SetUp();
        // Stops if the base setup failed fatally, so no account is added on a broken backend.
        if (HasFatalFailure())
            return;
        addAccount(QString::fromLatin1(kOwner));
        await(cloud::Auth::instance().signIn(QString::fromLatin1(kOwner), kPassword));
    }

    // Defaults are written first and each extra key replaces or adds its value, so a test sets
    // only the fields it checks.
    void seedGym(cloud::EncodableMap extra = {}) {
        cloud::EncodableMap gym{{"email", kOwner},
                                {"brandName", "Iron"},
                                {"ownerName", "Omar"},
                                {"createdAt", "2024-01-01T10:00:00.000"},
                                {"branches", cloud::EncodableList{"North", "South"}}};
        for (auto& [key, value] : extra)
            gym[key] = value;
        setDocument(std::string("tenants/") + kGym, gym);
    }

    // Each coach gets role coach and this gym's tenantId; the name defaults to the id unless extra
    // gives one.
    void seedCoach(const std::string& id, const std::string& branch, cloud::EncodableMap extra = {}) {
        cloud::EncodableMap coach{{"tenantId", kGym}, {"branch", branch}, {"role", "coach"}, {"name", id}};
        for (auto& [key, value] : extra)
            coach[key] = value;
        setDocument("users/" + id, coach);
    }

    // Searches the whole subtree of root by object name; returns null when nothing of type T has
    // that name.
    template <typename T>
    T* find(QWidget* root, const char* name) {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

    // Runs the event loop until the condition holds or ten seconds by default pass; it returns
    // false on timeout, which tests wrap in ASSERT or EXPECT.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
        return QTest::qWaitFor(condition, milliseconds);
    }
};
