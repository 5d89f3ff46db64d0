#pragma once
// The administrator's backend with the push relay pointed at the fake messaging service.

#include <QTemporaryDir>

#include "tests/app/screens/admin/home/admin_fixture.h"
#include "tests/support/fake_messaging.h"

class CampaignFixture : public AdminFixture {
  protected:
    void configureSettings(platform::InstallationSettings& settings) override {
        ASSERT_TRUE(m_credentialDir.isValid());
        m_messaging.configure(settings, m_credentialDir.filePath(QStringLiteral("service-account.json")));
    }

    QTemporaryDir m_credentialDir;
    FakeMessaging m_messaging;
};
