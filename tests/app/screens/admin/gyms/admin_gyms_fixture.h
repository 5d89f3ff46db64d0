#pragma once
// The embedded backend of the screen tests, with the file store's native half for logo uploads, signed
// in as the super administrator, and helpers to seed gyms and coaches.

#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "tests/app/screens/app_fixture.h"

#include "app/models/iso_date.h"
#include "app/models/tenant_model.h"

class AdminGymsFixture : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        m_plugins.push_back(
            std::make_unique<platform::plugins::CloudStoragePlugin>(&m_messenger->hostSide(), m_backend));
        await(cloud::Storage::instance().initialize());
        addAccount(kSuperAdmin);
        await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
    }

    static cloud::EncodableValue text(const char* value) { return cloud::EncodableValue(value); }
    static cloud::EncodableValue text(const QString& value) {
        return cloud::EncodableValue(value.toStdString());
    }

    // A stored gym with every key its record reads, quotas 7/3, 8/4, 9/5.
    QString addGym(const QString& email, const QStringList& branches = {QStringLiteral("Main")}) {
        torvel::models::TenantModel gym;
        gym.ownerName = QStringLiteral("Owner");
        gym.email = email;
        gym.phone = QStringLiteral("0770");
        gym.brandName = QStringLiteral("Iron House");
        gym.branches = branches;
        gym.createdAt = QDateTime(QDate(2024, 1, 2), QTime(10, 0));
        gym.maxWorkouts = 7;
        gym.usedWorkouts = 3;
        gym.maxDiets = 8;
        gym.usedDiets = 4;
        gym.maxSupplements = 9;
        gym.usedSupplements = 5;
        gym.allowedCrmBranches = {QStringLiteral("All")};
        auto ref = await(cloud::Store::instance().collection("tenants").add(gym.toMap()));
        return QString::fromStdString(ref.id());
    }

    // `count` coaches of a gym with all three permissions on, written in batches the store accepts.
    void addCoaches(const QString& tenantId, int count, const char* role = "coach") {
        auto& store = cloud::Store::instance();
        int done = 0;
        while (done < count) {
            cloud::WriteBatch batch = store.batch();
            for (int i = 0; i < 400 && done < count; ++i, ++done) {
                cloud::EncodableMap coach{
                    {text("role"), text(role)},
                    {text("tenantId"), text(tenantId)},
                    {text("name"), text(QStringLiteral("Coach %1").arg(done))},
                    {text("canManageWorkouts"), cloud::EncodableValue(true)},
                    {text("canManageDiets"), cloud::EncodableValue(true)},
                    {text("canManageSupplements"), cloud::EncodableValue(true)},
                };
                batch.set(store.collection("users").doc(), std::move(coach));
            }
            await(batch.commit());
        }
    }

    cloud::DocumentSnapshot gymDocument(const QString& id) {
        return await(cloud::Store::instance().collection("tenants").doc(id.toStdString()).get());
    }

    std::vector<cloud::DocumentSnapshot> usersOf(const QString& tenantId) {
        return await(cloud::Store::instance()
                         .collection("users")
                         .where("tenantId", cloud::Op::Equal, text(tenantId))
                         .get())
            .documents;
    }

    std::size_t tenantCount() { return await(cloud::Store::instance().collection("tenants").get()).size(); }

    // Whether e-mail and password sign in; the default instance is signed back in as the administrator.
    bool canSignIn(const QString& email, const QString& password) {
        bool ok = true;
        try {
            await(cloud::Auth::instance().signIn(email, password));
        } catch (const std::exception&) {
            ok = false;
        }
        await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
        return ok;
    }
};
