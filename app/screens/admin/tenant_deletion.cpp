#include "app/screens/admin/tenant_deletion.h"

#include <QDebug>
#include <QHash>
#include <QStringList>
#include <string>
#include <utility>

#include "app/models/document_keys.h"
#include "app/utils/shared_callbacks.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel {

namespace {

namespace collections = models::collections;

// Keys of the documents the cascade selects by and the files it deletes with them. Kept out of the
// awaited expressions: literals there trip up the compiler's coroutine frames.
constexpr char kTenantIdKey[] = "tenantId";
constexpr char kTargetTenantIdKey[] = "targetTenantId";
constexpr char kVideoUrl[] = "videoUrl";
constexpr char kImageUrl[] = "imageUrl";
constexpr char kProfileUrl[] = "profileUrl";

// The text under `key`, or nothing when the document lacks it or holds something else.
std::optional<QString> storedText(const cloud::DocumentSnapshot& document, const char* key) {
    const auto* value = document.get(key).getIf<std::string>();
    if (value == nullptr || value->empty())
        return std::nullopt;
    return QString::fromStdString(*value);
}

// One run of the cascade: the write batches, and the stored files waiting for the batches that delete
// the documents pointing at them.
class Cascade {
  public:
    explicit Cascade(TenantDeletionProgressFunction progress) : m_progress(std::move(progress)) {}

    // Announces that a document about to be queued points at `file`, so that the file outlives every
    // queued document that still names it.
    void expect(const std::optional<QString>& file) {
        if (file)
            ++m_pending[*file];
    }

    // Queues one deletion, counted toward the batch limit, and commits when the batch is full.
    QCoro::Task<> remove(cloud::DocumentReference document, std::optional<QString> file) {
        queueUncounted(document, std::move(file));
        m_cascade.counted();
        const std::size_t before = m_cascade.committedBatchSizes().size();
        co_await m_cascade.commitIfNeeded();
        if (m_cascade.committedBatchSizes().size() != before)
            co_await settleCommittedBatch();
    }

    // Queues a deletion without counting it (the gym's own document, which always fits the last batch).
    void queueUncounted(const cloud::DocumentReference& document, std::optional<QString> file) {
        m_cascade.batch().remove(document);
        if (file)
            m_filesOfBatch.append(*file);
    }

    QCoro::Task<> finish() {
        co_await m_cascade.commitRest();
        co_await settleCommittedBatch();
    }

    TenantDeletionResult result() const {
        TenantDeletionResult result;
        result.totals = m_totals;
        result.batchSizes = m_cascade.committedBatchSizes();
        return result;
    }

  private:
    // The batch just committed: its documents are gone, so the files no longer named by any queued
    // document go too.
    QCoro::Task<> settleCommittedBatch() {
        ++m_totals.committedBatches;
        m_totals.deletedDocuments += static_cast<int>(m_cascade.committedBatchSizes().back());
        const QStringList files = std::exchange(m_filesOfBatch, {});
        for (const QString& file : files) {
            auto found = m_pending.find(file);
            if (found != m_pending.end() && --found.value() > 0)
                continue;
            m_pending.remove(file);
            if (co_await safeDeleteFile(file))
                ++m_totals.deletedFiles;
        }
        if (m_progress)
            m_progress(m_totals);
    }

    CascadeBatch m_cascade;
    TenantDeletionProgressFunction m_progress;
    TenantDeletionProgress m_totals;
    QStringList m_filesOfBatch;
    QHash<QString, int> m_pending;
};

cloud::Query byTenant(const char* collection, const std::string& key, const std::string& tenantId) {
    return cloud::Store::instance().collection(collection).where(key, cloud::Op::Equal, tenantId);
}

// Deletes every document of a query result, each with the file under `fileKey` (none when null).
QCoro::Task<> removeAll(Cascade& cascade, const cloud::QuerySnapshot& snapshot, const char* fileKey) {
    if (fileKey != nullptr) {
        for (const auto& document : snapshot.documents)
            cascade.expect(storedText(document, fileKey));
    }
    for (const auto& document : snapshot.documents) {
        std::optional<QString> file = fileKey != nullptr ? storedText(document, fileKey) : std::nullopt;
        co_await cascade.remove(cloud::Store::instance().doc(document.path), std::move(file));
    }
}

}  // namespace

QCoro::Task<bool> safeDeleteFile(std::optional<QString> url) {
    if (!url || url->isEmpty())
        co_return false;
    auto& storage = cloud::Storage::instance();
    if (!storage.isDownloadAddress(*url))
        co_return false;
    bool deleted = false;
    try {
        const cloud::StorageReference reference = co_await storage.refFromUrl(*url);
        co_await reference.remove();
        deleted = true;
    } catch (const std::exception& error) {
        // The file may already be gone or out of reach; the document goes all the same.
        qDebug() << "file not deleted:" << error.what();
    }
    co_return deleted;
}

QCoro::Task<TenantDeletionResult> deleteTenantFully(QString tenantIdText,
                                                    TenantDeletionProgressFunction progress) {
    const std::string tenantId = tenantIdText.toStdString();
    const std::string tenantKey = kTenantIdKey;
    const std::string targetKey = kTargetTenantIdKey;
    // The file store's host word tells its download addresses from outside links.
    co_await cloud::Storage::instance().initialize();

    Cascade cascade(std::move(progress));
    auto& store = cloud::Store::instance();

    const cloud::QuerySnapshot exercises =
        co_await byTenant(collections::kExercises, tenantKey, tenantId).get();
    co_await removeAll(cascade, exercises, kVideoUrl);

    const cloud::QuerySnapshot ads = co_await byTenant(collections::kAds, targetKey, tenantId).get();
    co_await removeAll(cascade, ads, kImageUrl);

    const cloud::QuerySnapshot players = co_await byTenant(collections::kPlayers, tenantKey, tenantId).get();
    for (const auto& player : players.documents)
        cascade.expect(storedText(player, kProfileUrl));
    for (const auto& player : players.documents) {
        const cloud::DocumentReference playerDocument = store.doc(player.path);
        const cloud::QuerySnapshot reports =
            co_await playerDocument.collection(collections::kProgressReports).get();
        co_await removeAll(cascade, reports, kImageUrl);
        const cloud::QuerySnapshot measurements =
            co_await playerDocument.collection(collections::kMeasurements).get();
        co_await removeAll(cascade, measurements, nullptr);
        co_await cascade.remove(playerDocument, storedText(player, kProfileUrl));
    }

    const cloud::QuerySnapshot users = co_await byTenant(collections::kUsers, tenantKey, tenantId).get();
    co_await removeAll(cascade, users, kProfileUrl);

    const cloud::QuerySnapshot programs =
        co_await byTenant(collections::kPrograms, tenantKey, tenantId).get();
    for (const auto& program : programs.documents) {
        const cloud::DocumentReference programDocument = store.doc(program.path);
        const cloud::QuerySnapshot days =
            co_await programDocument.collection(collections::kDailyWorkouts).get();
        co_await removeAll(cascade, days, nullptr);
        co_await cascade.remove(programDocument, std::nullopt);
    }

    const cloud::QuerySnapshot diets = co_await byTenant(collections::kDiets, tenantKey, tenantId).get();
    co_await removeAll(cascade, diets, nullptr);

    const cloud::QuerySnapshot supplements =
        co_await byTenant(collections::kSupplements, tenantKey, tenantId).get();
    co_await removeAll(cascade, supplements, nullptr);

    const cloud::DocumentReference tenantDocument = store.collection(collections::kTenants).doc(tenantId);
    const cloud::DocumentSnapshot tenant = co_await tenantDocument.get();
    if (tenant.exists) {
        const std::optional<QString> logo = storedText(tenant, models::tenant_keys::kLogoUrl);
        cascade.expect(logo);
        cascade.queueUncounted(tenantDocument, logo);
    }
    co_await cascade.finish();

    TenantDeletionResult result = cascade.result();
    result.tenantDocumentDeleted = tenant.exists;
    co_return result;
}

}  // namespace torvel
