/*
 * Deletes exercise documents and, after each one, the stored video it points to, but only when the
 * video is a download address of the app's file store and no other exercise document still holds
 * it. deleteExercise removes the document first and then hands the video to deleteUnsharedVideo,
 * which asks videoSharedWithOthers before removing the file. Failures are caught and returned as
 * refusalText messages rather than thrown.
 */
#include "app/screens/training/exercise_library.h"
#include "app/services/refusal_text.h"

#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::training {

QCoro::Task<bool> videoSharedWithOthers(QString videoUrl, QString exceptId) {
    // At most one holder can be `exceptId`, so reading two matching documents is enough to tell
    // whether another holder exists.
    const auto query = cloud::Store::instance()
                           .collection("exercises")
                           .where("videoUrl", cloud::Op::Equal, cloud::EncodableValue(videoUrl.toStdString()))
                           .limit(2);
    const cloud::QuerySnapshot holders = co_await query.get();
    const std::string except = exceptId.toStdString();
    for (const auto& holder : holders.documents) {
        if (holder.id != except)
            co_return true;
    }
    co_return false;
}

// An empty answer means either nothing was to be done (empty, outside or shared link) or the
// removal worked. A failure in the sharing query or in the removal comes back as text.
QCoro::Task<QString> deleteUnsharedVideo(QString videoUrl, QString exceptId) {
    auto& storage = cloud::Storage::instance();
    if (videoUrl.isEmpty() || !storage.isDownloadAddress(videoUrl))
        co_return QString();
    try {
        const bool shared = co_await videoSharedWithOthers(videoUrl, exceptId);
        if (shared)
            co_return QString();
        const cloud::StorageReference file = co_await storage.refFromUrl(videoUrl);
        co_await file.remove();
    } catch (const std::exception& error) {
        qDebug() << "Video deletion failed:" << error.what();
        co_return refusalText(error);
    }
    co_return QString();
}

QCoro::Task<ExerciseDeletion> deleteExercise(QString exerciseId, QString videoUrl) {
    ExerciseDeletion result;
    try {
        const auto document = cloud::Store::instance().collection("exercises").doc(exerciseId.toStdString());
        co_await document.remove();
        result.documentDeleted = true;
    } catch (const std::exception& error) {
        qDebug() << "Exercise deletion failed:" << error.what();
        result.error = refusalText(error);
        co_return result;
    }
    if (videoUrl.isEmpty() || !cloud::Storage::instance().isDownloadAddress(videoUrl))
        co_return result;
    // The document is already gone, so the query can no longer see it. Passing its id still keeps
    // it out of the count.
    const QString failure = co_await deleteUnsharedVideo(videoUrl, exerciseId);
    result.error = failure;
    // Any empty answer sets the flag, whether the file was removed or kept because another
    // exercise still holds it.
    result.fileDeleted = failure.isEmpty();
    co_return result;
}

}  // namespace torvel::training
