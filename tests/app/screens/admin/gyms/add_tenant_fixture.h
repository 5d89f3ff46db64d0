#pragma once
// The add-gym screen opened by the signed-in super administrator, with helpers that fill and submit its form.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <memory>
#include <set>

#include "app/screens/admin/add_tenant_screen.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/theme.h"
#include "tests/app/screens/admin/gyms/admin_gyms_fixture.h"
#include "tests/app/screens/admin/gyms/gym_form_steps.h"
#include "tests/support/wait_for.h"

class AddTenantTest : public AdminGymsFixture {
  protected:
    void TearDown() override {
        torvel::AddTenantScreen::setImagePicker(nullptr);
        AdminGymsFixture::TearDown();
    }

    // The form is pushed above the home, so that it can close itself.
    torvel::AddTenantScreen* open(std::optional<torvel::models::TenantModel> edit = std::nullopt) {
        if (m_navigator->routeCount() == 0)
            m_navigator->push(new QWidget());
        auto* screen = new torvel::AddTenantScreen(std::move(edit));
        m_navigator->push(screen);
        return screen;
    }

    template <typename T = QLineEdit>
    static T* child(QWidget* screen, const char* name) {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }

    // Clicks the logo picker, which answers `file`, and waits until the screen has asked for it (the
    // permission is asked first, over a channel, so the answer comes some turns later).
    static void pickLogo(torvel::AddTenantScreen* screen, const QString& file) {
        auto asked = std::make_shared<bool>(false);
        torvel::AddTenantScreen::setImagePicker([file, asked](QWidget*) {
            *asked = true;
            return file;
        });
        QTest::mouseClick(child<QWidget>(screen, "logoPicker"), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitFor([&] { return *asked; }));
    }

    void save(QPointer<torvel::AddTenantScreen> screen) { saveGymForm(screen, *m_navigator); }

    bool closed(const QPointer<torvel::AddTenantScreen>& screen) {
        return !screen || !m_navigator->routes().contains(screen.data());
    }

    std::vector<torvel::models::TenantModel> storedGyms() {
        std::vector<torvel::models::TenantModel> gyms;
        for (const auto& doc : await(cloud::Store::instance().collection("tenants").get()).documents)
            gyms.push_back(torvel::models::TenantModel::fromMap(doc.data, QString::fromStdString(doc.id)));
        return gyms;
    }

    torvel::models::TenantModel stored(const QString& id) {
        return torvel::models::TenantModel::fromMap(gymDocument(id).data, id);
    }
};
