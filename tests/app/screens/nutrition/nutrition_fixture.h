/*
 * Signs a fresh account in as a coach and gives it a user document tied to gym kGymId; tests call
 * seedGym when they need the gym document itself, optionally with counters layered over its fixed
 * fields. The other helpers read the gym and whole plan collections back by awaiting the store,
 * find widgets by object name, and poll conditions while the event loop runs. Each helper blocks
 * the test until its result is there.
 */
#pragma once
// A coach signed in on the embedded backend, his gym with its plan counters, and helpers to open the
// nutrition screens and read what they wrote.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "app/services/plan_quota.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/preferences/preferences.h"
#include "tests/app/screens/app_fixture.h"

inline constexpr char kCoach[] = "coach@torvel.test";
inline constexpr char kGymId[] = "gymN";

class NutritionFixture : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The coach must be signed in before the user document is written, because later screens
        // and quota checks read this document to learn the coach's gym.
        m_coachId = addAccount(QString::fromLatin1(kCoach));
        await(cloud::Auth::instance().signIn(QString::fromLatin1(kCoach), kPassword));
        setDocument("users/" + m_coachId.toStdString(),
                    {{"tenantId", kGymId}, {"role", "coach"}, {"name", "Coach"}});
    }

    // Entries in counters overwrite or add to the three fixed fields. For example {{"maxDiets",
    // 3}} adds that one key, and an empty map writes a gym with no counters at all.
    void seedGym(cloud::EncodableMap counters = {}) {
        cloud::EncodableMap gym{
            {"email", "owner@torvel.test"}, {"brandName", "Iron"}, {"createdAt", "2024-01-01T10:00:00.000"}};
        for (auto& [key, value] : counters)
            gym[key] = value;
        setDocument(std::string("tenants/") + kGymId, gym);
    }

    cloud::DocumentSnapshot gym() {
        return await(cloud::Store::instance().doc(std::string("tenants/") + kGymId).get());
    }

    std::vector<cloud::DocumentSnapshot> plans(const std::string& collection) {
        return await(cloud::Store::instance().collection(collection).get()).documents;
    }

    template <typename T>
    T* find(QWidget* root, const QString& name) {
        return root->findChild<T*>(name);
    }

    // Returns false if the condition still fails after the timeout (ten seconds by default);
    // events are processed between polls, so pending reads can land meanwhile.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
        return QTest::qWaitFor(condition, milliseconds);
    }

    platform::plugins::Preferences& preferences() { return platform::plugins::Preferences::instance(); }

    QString m_coachId;
};
