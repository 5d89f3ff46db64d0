#pragma once
// For the screens about one player: a coach signed in on the embedded backend (file store included), with
// his gym and staff record, and helpers that seed players and read what the store holds.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "app/models/player_model.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "tests/app/screens/admin/home/admin_fixture.h"

inline constexpr char kCoachEmail[] = "coach@torvel.test";
inline constexpr char kCoachGym[] = "gymC";

class CoachFixture : public AdminFixture {
  protected:
    void SetUp() override {
        AdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_coachId = addAccount(QString::fromLatin1(kCoachEmail));
        await(cloud::Auth::instance().signIn(QString::fromLatin1(kCoachEmail), kPassword));
        setDocument(std::string("tenants/") + kCoachGym,
                    {{"brandName", "Pulse"}, {"createdAt", "2024-01-01T10:00:00.000"}});
        setDocument("users/" + m_coachId.toStdString(),
                    {{"name", "Karim"}, {"tenantId", kCoachGym}, {"role", "coach"}, {"isActive", true}});
    }

    // A stored player of this coach; answers the record as the dashboard would hand it on.
    torvel::models::PlayerModel seedPlayer(const std::string& id, cloud::EncodableMap extra = {}) {
        cloud::EncodableMap data{{"name", "Sami"},
                                 {"email", "sami@torvel.test"},
                                 {"phone", "0770 123 4567"},
                                 {"age", std::int64_t{30}},
                                 {"weight", 80.0},
                                 {"height", 180.0},
                                 {"goal", "لياقة (Fitness)"},
                                 {"notes", ""},
                                 {"profileUrl", cloud::EncodableValue()},
                                 {"progressImages", cloud::EncodableList{}},
                                 {"coachId", m_coachId.toStdString()},
                                 {"tenantId", kCoachGym},
                                 {"joinedAt", "2024-02-01T09:00:00.000"},
                                 {"isActive", true}};
        for (auto& [key, value] : extra)
            data[key] = value;
        setDocument("players/" + id, data);
        return torvel::models::PlayerModel::fromMap(data, QString::fromStdString(id));
    }

    cloud::DocumentSnapshot document(const std::string& path) {
        return await(cloud::Store::instance().doc(path).get());
    }

    template <typename T>
    T* find(QWidget* root, const char* name) {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
        return QTest::qWaitFor(condition, milliseconds);
    }

    // The shown dialog named `name`, once one shows; nullptr when none does.
    QDialog* visibleDialog(const char* name) {
        QDialog* found = nullptr;
        waitFor([&] {
            for (auto* dialog : m_navigator->window()->findChildren<QDialog*>(QString::fromLatin1(name)))
                if (dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }

    QString m_coachId;
};
