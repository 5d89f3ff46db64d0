/*
 * Moves a departing coach's data to another coach through a CascadeBatch, then deletes his staff
 * record in the final commit. Each queued write is followed by the queue lambda: it counts the
 * write, lets commitIfNeeded commit, then runs afterCommits. afterCommits notices new commits by
 * comparing the committed-size list with seenCommits. Only then are the videos gathered for that
 * batch checked by deleteVideoIfUnused, and onCommit is told the running count. Players move
 * first, then exercises are matched by trimmed name against the receiving coach's, then the three
 * plan collections follow. The profile picture is removed last, with errors ignored.
 */
#include "app/screens/gym/coach_transfer.h"

#include <QDebug>
#include <QHash>
#include <exception>

#include "app/models/document_keys.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/stored_images.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::gym {

namespace {

// An absent or non-string field reads as an empty string.
QString transferText(const cloud::DocumentSnapshot& document, const char* key) {
    const auto* text = document.get(key).getIf<std::string>();
    return text != nullptr ? QString::fromStdString(*text) : QString();
}

cloud::Query byCoach(const char* collection, const QString& coachId) {
    return cloud::Store::instance()
        .collection(collection)
        .where("coachId", cloud::Op::Equal, cloud::EncodableValue(coachId.toStdString()));
}

// A one-field update map: coachId is the only field each moved document changes.
cloud::EncodableMap coachIdUpdate(const QString& coachId) {
    return {{cloud::EncodableValue("coachId"), cloud::EncodableValue(coachId.toStdString())}};
}

}  // namespace

// The lookup asks the server rather than a local cache, and a single match is enough to keep the
// file, hence the limit of one.
QCoro::Task<bool> deleteVideoIfUnused(QString url) {
    // Empty addresses and addresses isStoredImage rejects are never touched.
    if (url.isEmpty() || !isStoredImage(url))
        co_return false;
    try {
        const cloud::Query users = cloud::Store::instance()
                                       .collection(models::collections::kExercises)
                                       .where(models::exercise_keys::kVideoUrl, cloud::Op::Equal,
                                              cloud::EncodableValue(url.toStdString()))
                                       .limit(1);
        const cloud::QuerySnapshot using_ = co_await users.get(cloud::Source::Server);
        if (!using_.empty())
            co_return false;
        co_await removeStoredImage(url);
        co_return true;
    } catch (const std::exception& error) {
        qDebug().noquote() << "⚠️ تعذر حذف الفيديو: " + QString::fromUtf8(error.what());
        co_return false;
    }
}

QCoro::Task<TransferResult> transferAndDelete(QString oldCoachId, QString newCoachId, QString profileUrl,
                                              TransferProgress onCommit) {
    auto& store = cloud::Store::instance();
    TransferResult result;
    CascadeBatch cascade;
    QStringList videosOfCurrentBatch;
    QStringList videosToCheck;
    // The number of commits already handled. afterCommits acts only when the cascade reports more
    // than this.
    std::size_t seenCommits = 0;

    // After a commit the videos of the exercises it dropped may go, if nothing else points at them.
    auto afterCommits = [&]() -> QCoro::Task<> {
        const auto& committed = cascade.committedBatchSizes();
        if (committed.size() == seenCommits)
            co_return;
        seenCommits = committed.size();
        result.batchSizes = committed;
        // The videos collected since the last commit move to videosToCheck and a fresh list
        // starts. Each video is therefore checked only after the batch removing its exercise has
        // committed.
        videosToCheck = videosOfCurrentBatch;
        videosOfCurrentBatch.clear();
        for (const QString& url : videosToCheck) {
            if (co_await deleteVideoIfUnused(url))
                result.deletedVideos << url;
        }
        if (onCommit)
            onCommit(static_cast<int>(seenCommits));
    };
    // Every queued write must be followed by this call, in this order: count the write, possibly
    // commit, then handle that commit's videos.
    auto queue = [&]() -> QCoro::Task<> {
        cascade.counted();
        co_await cascade.commitIfNeeded();
        co_await afterCommits();
    };

    const cloud::Query playersQuery = byCoach(models::collections::kPlayers, oldCoachId);
    const cloud::QuerySnapshot players = co_await playersQuery.get();
    for (const auto& player : players.documents) {
        cascade.batch().update(store.doc(player.path), coachIdUpdate(newCoachId));
        ++result.movedPlayers;
        co_await queue();
    }

    // Maps each of the receiving coach's trimmed exercise names to its trimmed video address. With
    // duplicate names, the later document's video replaces the earlier one.
    QHash<QString, QString> receivingVideos;
    const cloud::Query receivingQuery = byCoach(models::collections::kExercises, newCoachId);
    const cloud::QuerySnapshot receiving = co_await receivingQuery.get();
    for (const auto& exercise : receiving.documents)
        receivingVideos.insert(transferText(exercise, "name").trimmed(), transferText(exercise, "videoUrl").trimmed());

    const cloud::Query exercisesQuery = byCoach(models::collections::kExercises, oldCoachId);
    const cloud::QuerySnapshot exercises = co_await exercisesQuery.get();
    for (const auto& exercise : exercises.documents) {
        const QString name = transferText(exercise, "name").trimmed();
        const QString video = transferText(exercise, "videoUrl").trimmed();
        // An exercise whose name the receiver lacks is reassigned. Otherwise the old copy is
        // deleted: an old "Squat" is removed when the receiver also has "Squat".
        if (!receivingVideos.contains(name)) {
            cascade.batch().update(store.doc(exercise.path), coachIdUpdate(newCoachId));
            ++result.movedExercises;
        } else {
            cascade.batch().remove(store.doc(exercise.path));
            ++result.deletedExercises;
            // A video is queued for deletion only when it differs from the receiver's video for
            // the same name, since a shared address is still in use. Within one batch, each
            // address is listed once.
            const bool deleteVideo =
                !video.isEmpty() && video != receivingVideos.value(name) && isStoredImage(video);
            if (deleteVideo && !videosOfCurrentBatch.contains(video))
                videosOfCurrentBatch << video;
            qDebug().noquote() << QStringLiteral("🗑️ تمرين مكرر: ") + name +
                                      (deleteVideo
                                           ? QStringLiteral(" (سيحذف الفيديو بعد الحفظ إن لم يستخدمه غيره)")
                                           : QStringLiteral(" (بقي الفيديو)"));
        }
        co_await queue();
    }

    // Programs, diets and supplements move in this order, all counted in movedPlans.
    for (const char* collection :
         {models::collections::kPrograms, models::collections::kDiets, models::collections::kSupplements}) {
        const cloud::Query plansQuery = byCoach(collection, oldCoachId);
        const cloud::QuerySnapshot plans = co_await plansQuery.get();
        for (const auto& plan : plans.documents) {
            cascade.batch().update(store.doc(plan.path), coachIdUpdate(newCoachId));
            ++result.movedPlans;
            co_await queue();
        }
    }

    // commitRest flushes the remaining writes with the staff record, and afterCommits then handles
    // that final batch's videos.
    cascade.batch().remove(store.collection(models::collections::kUsers).doc(oldCoachId.toStdString()));
    co_await cascade.commitRest();
    co_await afterCommits();

    // This runs after all commits; a removal error is swallowed so the result is still returned.
    if (!profileUrl.isEmpty() && isStoredImage(profileUrl)) {
        try {
            co_await removeStoredImage(profileUrl);
        } catch (const std::exception&) {
        }
    }
    co_return result;
}

}  // namespace torvel::gym
