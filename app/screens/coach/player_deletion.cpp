/*
 * Removes a player's documents and their stored pictures as one long run of write batches.
 * deletePlayerFully reads each group of the player's documents in turn and hands every document to
 * a Cascade, which queues it on a CascadeBatch and also holds the picture addresses that belong to
 * the current batch. After each commit the Cascade deletes those pictures, adds the batch to its
 * running totals and reports them to the optional progress callback. isFileStoreAddress and
 * safeDeleteImage limit picture deletion to the file store's own addresses and turn a failed
 * deletion into a false answer.
 */
#include "app/screens/coach/player_deletion.h"

#include <QDebug>
#include <QStringList>
#include <QUrl>
#include <utility>

#include "app/models/document_keys.h"
#include "app/utils/shared_callbacks.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::coach {

namespace {

namespace collections = models::collections;

constexpr char kPlayerIdKey[] = "playerId";
// The four report fields that may hold a picture address; each non-empty one is queued with its
// report.
constexpr const char* kReportImageKeys[] = {"imageUrl", "frontImageUrl", "sideImageUrl", "backImageUrl"};
// Top-level collections whose documents carry the player's id in the playerId field and are
// deleted outright.
constexpr const char* kPlanCollections[] = {collections::kDiets, collections::kSupplements,
                                            collections::kHelpRequests};

// One run: the batches and the pictures waiting for the batch that deletes their documents.
class Cascade {
  public:
    explicit Cascade(PlayerDeletionProgressFunction progress) : m_progress(std::move(progress)) {}

    // Queues one counted deletion with its files, then lets the batch commit when it is full. A
    // commit shows only as a new entry in committedBatchSizes, so the size is compared before and
    // after; e.g. 1 entry before and 2 after means this call committed and its batch's pictures
    // are due.
    QCoro::Task<> remove(cloud::DocumentReference document, QStringList files) {
        m_cascade.batch().remove(document);
        m_filesOfBatch += files;
        m_cascade.counted();
        const std::size_t before = m_cascade.committedBatchSizes().size();
        co_await m_cascade.commitIfNeeded();
        if (m_cascade.committedBatchSizes().size() != before)
            co_await settleCommittedBatch();
    }

    // The player's document is queued without counted(), so it never triggers an early commit. An
    // empty optional adds no file. commitRest commits whatever is left, and settleCommittedBatch
    // then settles that last batch.
    QCoro::Task<> finish(cloud::DocumentReference player, std::optional<QString> profileUrl) {
        m_cascade.batch().remove(player);
        if (profileUrl)
            m_filesOfBatch.append(*profileUrl);
        co_await m_cascade.commitRest();
        co_await settleCommittedBatch();
    }

    PlayerDeletionResult result() const { return {m_totals, m_cascade.committedBatchSizes()}; }

  private:
    // Reads the newest entry of committedBatchSizes, so it must run only after a commit has added
    // one. The file list is swapped out empty before the awaits, so files queued later belong to
    // the next batch. A file that fails to delete is left out of deletedFiles.
    QCoro::Task<> settleCommittedBatch() {
        ++m_totals.committedBatches;
        m_totals.deletedDocuments += static_cast<int>(m_cascade.committedBatchSizes().back());
        const QStringList files = std::exchange(m_filesOfBatch, {});
        for (const QString& file : files) {
            if (co_await safeDeleteImage(file))
                ++m_totals.deletedFiles;
        }
        if (m_progress)
            m_progress(m_totals);
    }

    CascadeBatch m_cascade;
    PlayerDeletionProgressFunction m_progress;
    PlayerDeletionProgress m_totals;
    QStringList m_filesOfBatch;
};

cloud::Query byPlayer(const char* collection, const std::string& playerId) {
    const std::string key = kPlayerIdKey;
    return cloud::Store::instance().collection(collection).where(key, cloud::Op::Equal, playerId);
}

// Documents are removed one by one and awaited in order, so each one is counted and any commit
// happens before the next is queued. An empty snapshot does nothing.
QCoro::Task<> removeAll(Cascade& cascade, const cloud::QuerySnapshot& snapshot) {
    const QStringList noFiles;
    for (const auto& document : snapshot.documents) {
        const cloud::DocumentReference reference = cloud::Store::instance().doc(document.path);
        co_await cascade.remove(reference, noFiles);
    }
}

}  // namespace

bool isFileStoreAddress(const QString& url) {
    const QString hostWord = cloud::Storage::instance().hostWord();
    // With no host word configured, no address matches.
    if (url.isEmpty() || hostWord.isEmpty())
        return false;
    const QUrl address(url, QUrl::StrictMode);
    return address.isValid() && address.host().compare(hostWord, Qt::CaseInsensitive) == 0;
}

QCoro::Task<bool> safeDeleteImage(std::optional<QString> url) {
    if (!url || url->isEmpty() || !isFileStoreAddress(*url))
        co_return false;
    bool deleted = false;
    // Any std::exception from the lookup or the removal is logged and answered with false, so one
    // missing picture does not stop the cascade.
    try {
        const cloud::StorageReference reference = co_await cloud::Storage::instance().refFromUrl(*url);
        co_await reference.remove();
        deleted = true;
    } catch (const std::exception& error) {
        qDebug() << "image not deleted, it may already be gone:" << error.what();
    }
    co_return deleted;
}

QCoro::Task<PlayerDeletionResult> deletePlayerFully(QString playerIdText, std::optional<QString> profileUrl,
                                                    PlayerDeletionProgressFunction progress) {
    const std::string playerId = playerIdText.toStdString();
    auto& store = cloud::Store::instance();
    Cascade cascade(std::move(progress));

    // For each program, its day documents are queued before the program document itself, so each
    // program goes only after its days.
    const cloud::QuerySnapshot programs = co_await byPlayer(collections::kPrograms, playerId).get();
    for (const auto& program : programs.documents) {
        const cloud::DocumentReference programDocument = store.doc(program.path);
        const cloud::CollectionReference dayCollection =
            programDocument.collection(collections::kDailyWorkouts);
        const cloud::QuerySnapshot days = co_await dayCollection.get();
        co_await removeAll(cascade, days);
        const QStringList noFiles;
        co_await cascade.remove(programDocument, noFiles);
    }
    for (const char* collection : kPlanCollections) {
        const cloud::Query query = byPlayer(collection, playerId);
        const cloud::QuerySnapshot found = co_await query.get();
        co_await removeAll(cascade, found);
    }

    const cloud::DocumentReference playerDocument = store.collection(collections::kPlayers).doc(playerId);
    const cloud::CollectionReference measurementCollection =
        playerDocument.collection(collections::kMeasurements);
    const cloud::QuerySnapshot measurements = co_await measurementCollection.get();
    co_await removeAll(cascade, measurements);

    const cloud::CollectionReference reportCollection =
        playerDocument.collection(collections::kProgressReports);
    const cloud::QuerySnapshot reports = co_await reportCollection.get();
    for (const auto& report : reports.documents) {
        QStringList files;
        for (const char* key : kReportImageKeys) {
            if (const auto* url = report.get(key).getIf<std::string>(); url != nullptr && !url->empty())
                files.append(QString::fromStdString(*url));
        }
        const cloud::DocumentReference reference = store.doc(report.path);
        co_await cascade.remove(reference, files);
    }

    // An empty address is dropped here so that finish() queues no empty file.
    if (profileUrl && profileUrl->isEmpty())
        profileUrl.reset();
    co_await cascade.finish(playerDocument, profileUrl);
    co_return cascade.result();
}

}  // namespace torvel::coach
