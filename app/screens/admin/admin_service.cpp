/*
 * Store and auth calls behind the gym screens. updateTenant writes the gym and its coaches'
 * permissions in one batch. createAuthUser holds a new owner account on the secondary auth
 * instance until the caller calls keepCreatedAccount or discardCreatedAccount, both of which
 * release the instance. The destructor drops an account that is still held.
 */
#include "app/screens/admin/admin_service.h"

#include <QDebug>
#include <QVariantMap>
#include <exception>

#include "app/models/document_keys.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/localization.h"

namespace torvel {

namespace keys = models::tenant_keys;
namespace user_keys = models::user_keys;

namespace {

// Deletes the account signed in on the secondary instance and lets the instance go; used when nothing
// else can await it any more.
QCoro::Task<> dropHeldAccount(QString appName, QString password) {
    // Taking the name and password by value gives the coroutine frame its own copies, which
    // outlive the destroyed service. Each step is tried on its own, so a failed delete still
    // releases the instance.
    auto& auth = cloud::Auth::instance(appName);
    try {
        co_await auth.deleteCurrentUser(password);
    } catch (const std::exception& error) {
        qWarning().noquote() << "⚠️ تعذر حذف الحساب المنشأ: " + adminErrorText(error);
    }
    try {
        co_await auth.deleteApp();
    } catch (const std::exception& error) {
        qWarning().noquote() << "⚠️ تعذر إغلاق النسخة الثانية: " +
                                    adminErrorText(error);
    }
}

}  // namespace

QString adminErrorText(const std::exception& error) {
    // Platform errors read "[code] message"; other exceptions give what() alone.
    if (const auto* platformError = dynamic_cast<const platform::engine::PlatformError*>(&error)) {
        return QStringLiteral("[%1] %2").arg(QString::fromStdString(platformError->code()),
                                             QString::fromUtf8(error.what()));
    }
    return QString::fromUtf8(error.what());
}

AdminService::~AdminService() {
    // A save that ended without deciding about the account it created leaves no account without a gym.
    if (m_holdingAccount)
        dropHeldAccount(m_appName, m_heldPassword);
}

QCoro::Task<QString> AdminService::createTenant(const models::TenantModel& tenant) {
    const cloud::CollectionReference tenants =
        cloud::Store::instance().collection(models::collections::kTenants);
    cloud::EncodableMap data = tenant.toMap();
    try {
        const cloud::DocumentReference added = co_await tenants.add(std::move(data));
        qDebug().noquote() << "✅ تم إضافة بيانات النادي بنجاح";
        co_return QString::fromStdString(added.id());
    } catch (const std::exception& error) {
        qDebug().noquote() << "❌ فشل في إضافة البيانات: " + adminErrorText(error);
        // Rethrows the original error after logging, so the caller sees the store's own failure.
        throw;
    }
}

QCoro::Task<> AdminService::updateTenant(const QString& tenantId, const models::TenantModel& tenant) {
    auto& store = cloud::Store::instance();
    const cloud::DocumentReference gym =
        store.collection(models::collections::kTenants).doc(tenantId.toStdString());
    const cloud::Query coachesQuery =
        store.collection(models::collections::kUsers)
            .where(user_keys::kTenantId, cloud::Op::Equal, cloud::EncodableValue(tenantId.toStdString()))
            .where(user_keys::kRole, cloud::Op::Equal, cloud::EncodableValue("coach"));
    // The gym's edit map and each coach's permissions go into this one batch and are written by a
    // single commit.
    cloud::WriteBatch batch = store.batch();
    batch.update(gym, tenant.toEditMap());

    std::size_t coachCount = 0;
    try {
        const cloud::QuerySnapshot coaches = co_await coachesQuery.get(cloud::Source::Server);
        coachCount = coaches.size();
        // One write goes to the gym and one to each coach, so at most kMaxBatchWrites − 1 coaches
        // fit. If the limit were 10, nine coaches pass and ten are refused before anything is
        // written.
        if (coachCount + 1 > static_cast<std::size_t>(kMaxBatchWrites)) {
            QVariantMap arguments;
            arguments.insert(QStringLiteral("count"), static_cast<qulonglong>(coachCount));
            arguments.insert(QStringLiteral("max"), kMaxBatchWrites - 1);
            throw AdminServiceError(
                platform::toolkit::tr(QStringLiteral("error_too_many_coaches"), arguments).toStdString());
        }
        for (const cloud::DocumentSnapshot& coach : coaches.documents) {
            // Each coach's three manage flags copy the gym's switches, so switching a feature off
            // also takes it from the gym's coaches.
            cloud::EncodableMap permissions{
                {cloud::EncodableValue(user_keys::kCanManageWorkouts),
                 cloud::EncodableValue(tenant.hasWorkouts)},
                {cloud::EncodableValue(user_keys::kCanManageDiets), cloud::EncodableValue(tenant.hasDiets)},
                {cloud::EncodableValue(user_keys::kCanManageSupplements),
                 cloud::EncodableValue(tenant.hasSupplements)},
            };
            batch.update(store.doc(coach.path), std::move(permissions));
        }
        co_await batch.commit();
    } catch (const AdminServiceError& refusal) {
        qDebug().noquote() << "❌ فشل التحديث الجماعي: " + QString::fromUtf8(refusal.what());
        throw;
    } catch (const std::exception& error) {
        const QString text = adminErrorText(error);
        qDebug().noquote() << "❌ فشل التحديث الجماعي: " + text;
        throw AdminServiceError(QStringLiteral("فشل التحديث: ") + refusalText(error));
    }
    qDebug().noquote() << QStringLiteral("✅ تم تحديث النادي وصلاحيات ") + QString::number(coachCount) +
                              QStringLiteral(" مدرب بنجاح");
}

QCoro::Task<> AdminService::createAuthUser(const QString& email, const QString& password) {
    qDebug().noquote() << "🔐 بدأ إنشاء مستخدم Auth: " + email;
    // Only one created account may be held at a time; a second create before keep or discard is
    // refused without touching auth.
    if (m_holdingAccount)
        throw std::logic_error("an account created earlier is still held on the secondary instance");
    auto& auth = cloud::Auth::instance(m_appName);
    // The error is saved and rethrown after the handler because co_await is not allowed inside a
    // catch block; the instance is released first.
    std::exception_ptr failure;
    try {
        co_await auth.createUser(email, password);
    } catch (const std::exception& error) {
        qDebug().noquote() << "🔥 خطأ بإنشاء المستخدم: " + adminErrorText(error);
        failure = std::current_exception();
    }
    if (failure) {
        co_await releaseSecondaryApp();
        std::rethrow_exception(failure);
    }
    qDebug().noquote() << "✅ تم إنشاء المستخدم بنجاح!";
    m_holdingAccount = true;
    m_heldPassword = password;
}

QCoro::Task<> AdminService::keepCreatedAccount() {
    // Clearing the flag means the destructor will not delete an account the caller kept.
    m_holdingAccount = false;
    m_heldPassword.clear();
    co_await releaseSecondaryApp();
}

QCoro::Task<> AdminService::discardCreatedAccount() {
    if (!m_holdingAccount)
        co_return;
    // The flag drops before the await, so a destructor running meanwhile does not start a second
    // delete.
    m_holdingAccount = false;
    auto& auth = cloud::Auth::instance(m_appName);
    try {
        co_await auth.deleteCurrentUser(m_heldPassword);
        qDebug().noquote() << "🗑️ تم حذف الحساب المنشأ بعد فشل الحفظ";
    } catch (const std::exception& error) {
        qWarning().noquote() << "⚠️ تعذر حذف الحساب المنشأ: " + adminErrorText(error);
    }
    m_heldPassword.clear();
    co_await releaseSecondaryApp();
}

QCoro::Task<> AdminService::releaseSecondaryApp() {
    try {
        // Release failures are only logged, so keep and discard still finish when the instance
        // cannot be closed.
        co_await cloud::Auth::instance(m_appName).deleteApp();
    } catch (const std::exception& error) {
        qWarning().noquote() << "⚠️ تعذر إغلاق النسخة الثانية: " +
                                    adminErrorText(error);
    }
}

}  // namespace torvel
