/*
 * Base for training tests: SetUp runs AppFixture's setup, creates and signs in a coach account,
 * and writes a users document tying it to gym1. setTenant then writes the gym's quota fields, and
 * document reads any path through the store. m_coachId holds the id returned by addAccount.
 */
#pragma once
// A signed-in coach of one gym on a real embedded backend, with a few helpers to seed his library,
// players and programs.

#include "tests/app/screens/app_fixture.h"

#include "app/models/iso_date.h"

class TrainingFixture : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Stops when the base setup already failed, so no account is added on a broken backend.
        if (HasFatalFailure())
            return;
        m_coachId = addAccount(QStringLiteral("coach@torvel.test"));
        await(cloud::Auth::instance().signIn(QStringLiteral("coach@torvel.test"), kPassword));
        setDocument("users/" + m_coachId.toStdString(),
                    {{cloud::EncodableValue("tenantId"), cloud::EncodableValue("gym1")},
                     {cloud::EncodableValue("name"), cloud::EncodableValue("Coach")}});
    }

    static cloud::EncodableValue text(const QString& value) {
        return cloud::EncodableValue(value.toStdString());
    }

    // Writes tenants/gym1 from scratch on each call, adding usedWorkouts and maxWorkouts only when
    // given, so nullopt leaves that field absent.
    void setTenant(std::optional<qint64> used, std::optional<qint64> max) {
        cloud::EncodableMap tenant{{cloud::EncodableValue("brandName"), cloud::EncodableValue("Gym")}};
        if (used)
            tenant[cloud::EncodableValue("usedWorkouts")] = cloud::EncodableValue(std::int64_t{*used});
        if (max)
            tenant[cloud::EncodableValue("maxWorkouts")] = cloud::EncodableValue(std::int64_t{*max});
        setDocument("tenants/gym1", tenant);
    }

    cloud::DocumentSnapshot document(const std::string& path) {
        return await(cloud::Store::instance().doc(path).get());
    }

    QString m_coachId;
};
