/*
 * Saves a built program against the gym's program quota and reads stored or refused programs back
 * into the builder's copy form. saveProgram reads the tenant document, checks its counter, then
 * commits one batch from saveBatch that writes the program and its day documents and raises the
 * counter. The three readers each gather a program snapshot and its day snapshots and hand them to
 * copyFrom, which turns stored numbers back into the builder's field texts and keys days by their
 * zero-based index. refusedProgramOf builds those snapshots from a refused save's writes rather
 * than from the store, so every path shares one reading.
 */
#include "app/screens/training/program_store.h"

#include "app/models/document_reader.h"
#include "app/models/iso_date.h"
#include "app/models/stored_number.h"
#include "app/services/plan_quota.h"
#include "app/utils/refused_draft.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/localization.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;
using cloud::EncodableList;
using cloud::EncodableMap;
using cloud::EncodableValue;

namespace {

EncodableValue textValue(const QString& value) {
    return EncodableValue(value.toStdString());
}

// The gym's program counter and maximum as read.
struct QuotaRead {
    // Defaults apply when the tenant document lacks a field: a gym with no counter reads as 0 used
    // of 100.
    qint64 used = 0;
    qint64 max = 100;
};

QuotaRead readQuota(const cloud::DocumentSnapshot& tenant) {
    QuotaRead quota;
    const models::DocumentReader read("tenants", tenant.data);
    quota.used = read.integer("usedWorkouts", 0);
    quota.max = read.integer("maxWorkouts", 100);
    return quota;
}

// The counts are written as 64-bit integers, the start date as ISO text, and createdAt as a server
// timestamp, so the time comes from the server and not the device clock.
EncodableMap programDocument(const ProgramToSave& program, const QString& coachId) {
    return EncodableMap{
        {EncodableValue("title"), textValue(program.title)},
        {EncodableValue("playerId"), textValue(program.playerId)},
        {EncodableValue("coachId"), textValue(coachId)},
        {EncodableValue("tenantId"), textValue(program.tenantId)},
        {EncodableValue("startDate"), textValue(models::toIsoText(program.startDate))},
        {EncodableValue("duration"), EncodableValue(std::int64_t{program.duration})},
        {EncodableValue("trainingDays"), EncodableValue(std::int64_t{program.trainingDays})},
        {EncodableValue("restDays"), EncodableValue(std::int64_t{program.restDays})},
        {EncodableValue("isActive"), EncodableValue(true)},
        {EncodableValue("createdAt"), cloud::FieldValue::serverTimestamp()},
    };
}

// Days are stored one-based: index 0 is written with dayIndex 1, and copyFrom subtracts one again
// when reading.
EncodableMap dayDocument(const ProgramToSave& program, int index) {
    const auto* exercises = program.days.find(index);
    // A training day with no exercise list stops the whole save; the message names the day
    // one-based, so index 2 shows as day 3.
    if (exercises == nullptr)
        throw ProgramSaveError(toolkit::tr(QStringLiteral("err_empty_day"),
                                           {{QStringLiteral("day"), QString::number(index + 1)}}));
    EncodableList list;
    for (const auto& exercise : *exercises)
        list.push_back(EncodableValue(exercise.toMap()));
    // A day the coach never titled is stored with defaultDayTitle rather than without a title.
    const QString* title = program.dayTitles.find(index);
    return EncodableMap{
        {EncodableValue("title"), textValue(title ? *title : program.defaultDayTitle)},
        {EncodableValue("dayIndex"), EncodableValue(std::int64_t{index + 1})},
        {EncodableValue("exercises"), EncodableValue(std::move(list))},
        {EncodableValue("isRest"), EncodableValue(false)},
    };
}

// The program, its days and the increment of the gym's counter, going ahead only while the counter is below
// the maximum as the gym holds them when the batch is applied (for a save that waited offline: when it
// reaches the server).
cloud::WriteBatch saveBatch(const ProgramToSave& program, const QString& coachId,
                            const cloud::DocumentReference& tenant, QString* programId) {
    auto& store = cloud::Store::instance();
    cloud::WriteBatch batch = store.batch();
    // The check on usedWorkouts against maxWorkouts is part of the same batch as the increment, so
    // the counter can only be raised while the store still holds it below the maximum.
    batch.verify(tenant, EncodableMap{{EncodableValue("usedWorkouts"),
                                       cloud::FieldValue::belowField("maxWorkouts", 100)}});
    // doc() with no id gives a new reference whose id is known before anything is written, so the
    // caller learns the new program's id without a second read.
    const auto programRef = store.collection("programs").doc();
    *programId = QString::fromStdString(programRef.id());
    batch.set(programRef, programDocument(program, coachId));
    const auto days = programRef.collection("daily_workouts");
    // One day document per training day, for indexes 0 to trainingDays - 1; each index must have
    // exercises in program.days or dayDocument throws.
    for (int i = 0; i < program.trainingDays; ++i)
        batch.set(days.doc(), dayDocument(program, i));
    batch.update(tenant, EncodableMap{{EncodableValue("usedWorkouts"),
                                       cloud::FieldValue::increment(std::int64_t{1})}});
    return batch;
}

// The plural form is chosen by the maximum, which also fills the "max" placeholder.
QString maxText(qint64 max) {
    return toolkit::trCount(QStringLiteral("err_quota_exceeded_programs"), max,
                            {{QStringLiteral("max"), QString::number(max)}});
}

std::optional<ProgramCopy> copyFrom(const cloud::DocumentSnapshot& program, const cloud::QuerySnapshot& days,
                                    const QString& untitledDay) {
    ProgramCopy copy;
    const models::DocumentReader read("programs", program.data);
    // Turns a stored count into the text the builder's fields hold: a missing key gives the
    // fallback as text ("30"), a whole stored number its digits, and a stored string is taken as
    // it stands.
    auto number = [&](const char* key, qint64 fallback) {
        const auto* value = read.value(key);
        if (value == nullptr)
            return QString::number(fallback);
        if (value->getIf<std::int64_t>() != nullptr || value->getIf<double>() != nullptr) {
            // Another writer may have stored any real: only a whole count in range is taken.
            const auto whole = models::storedWholeNumber(*value);
            if (!whole)
                read.fail(key, "is not a whole count");
            return QString::number(*whole);
        }
        if (const auto* stored = value->getIf<std::string>())
            return QString::fromStdString(*stored);
        read.fail(key, "is not a number");
    };
    copy.duration = number("duration", 30);
    copy.trainingDays = number("trainingDays", 3);
    copy.restDays = number("restDays", 1);
    // Days arrive in the order of the snapshot, and OrderedDays keeps that order; with the
    // dayIndex ordering of the loaders the copy's days follow the day numbers.
    for (const auto& day : days.documents) {
        const models::DocumentReader dayRead("daily_workouts", day.data);
        const auto dayIndex = dayRead.optionalInteger("dayIndex");
        // A day number must be 1 to 1000; dayIndex 3 becomes index 2.
        if (!dayIndex || *dayIndex < 1 || *dayIndex > 1000)
            dayRead.fail("dayIndex", "is not a day number");
        const int index = static_cast<int>(*dayIndex - 1);
        // Two documents with the same dayIndex land on one entry, since operator[] returns the
        // existing one: the later document's title and exercises replace the earlier.
        copy.dayTitles[index] = dayRead.optionalText("title").value_or(untitledDay);
        QList<WorkoutExercise> exercises;
        // A day without an exercise list is still recorded, with an empty list.
        if (const auto* list = dayRead.list("exercises")) {
            for (const auto& item : *list) {
                const auto* map = item.getIf<EncodableMap>();
                if (map == nullptr)
                    dayRead.fail("exercises", "holds an entry that is not a map");
                exercises << WorkoutExercise::fromMap(*map);
            }
        }
        copy.days[index] = exercises;
    }
    return copy;
}

}  // namespace

// A signed-in user is required before anything is read; the signed-in user becomes the program's
// coachId.
QCoro::Task<QString> saveProgram(ProgramToSave program) {
    const auto user = cloud::Auth::instance().currentUser();
    if (!user)
        throw ProgramSaveError(toolkit::tr(QStringLiteral("err_not_signed_in")));
    const QString coachId = user->uid;
    const auto tenant = cloud::Store::instance().collection("tenants").doc(program.tenantId.toStdString());
    // The tenant is read first so an exhausted quota is refused before any write is attempted.
    const cloud::DocumentSnapshot snapshot = co_await tenant.get();
    if (!snapshot.exists)
        throw ProgramSaveError(toolkit::tr(QStringLiteral("err_tenant_data_missing")).toStdString());
    const QuotaRead quota = readQuota(snapshot);
    if (quota.used >= quota.max)
        throw ProgramSaveError(maxText(quota.max).toStdString());
    QString programId;
    cloud::WriteBatch batch = saveBatch(program, coachId, tenant, &programId);
    // The commit can still be refused when another save raised the counter in between; the tenant
    // is read again so the message shows the maximum as it now stands.
    if (!co_await commitWithinQuota(std::move(batch))) {
        const cloud::DocumentSnapshot now = co_await tenant.get();
        throw ProgramSaveError(maxText(readQuota(now).max).toStdString());
    }
    co_return programId;
}

QCoro::Task<std::optional<ProgramCopy>> loadProgramCopy(QString programId, QString untitledDay) {
    const auto programRef = cloud::Store::instance().collection("programs").doc(programId.toStdString());
    const cloud::DocumentSnapshot program = co_await programRef.get();
    if (!program.exists)
        co_return std::nullopt;
    // Ordering by dayIndex makes the copy's days come in day order.
    const auto daysQuery = programRef.collection("daily_workouts").orderBy("dayIndex");
    const cloud::QuerySnapshot days = co_await daysQuery.get();
    auto copy = copyFrom(program, days, untitledDay);
    co_return copy;
}

QCoro::Task<std::optional<ProgramCopy>> loadLastProgramCopy(QString playerId, QString untitledDay) {
    // limit(1) keeps a single document, the program this query orders first by createdAt.
    const auto query = cloud::Store::instance()
                           .collection("programs")
                           .where("playerId", cloud::Op::Equal, textValue(playerId))
                           .orderBy("createdAt", true)
                           .limit(1);
    const cloud::QuerySnapshot last = co_await query.get();
    if (last.empty())
        co_return std::nullopt;
    const cloud::DocumentSnapshot program = last.documents.front();
    const auto daysQuery =
        cloud::Store::instance().doc(program.path).collection("daily_workouts").orderBy("dayIndex");
    const cloud::QuerySnapshot days = co_await daysQuery.get();
    auto copy = copyFrom(program, days, untitledDay);
    co_return copy;
}

std::optional<RefusedProgram> refusedProgramOf(const cloud::RefusedSave& save, const QString& untitledDay) {
    // The program is the save's one set of a document right under "programs"; its days are sets under it.
    const cloud::RefusedSave::Write* program = refusedSetUnder(save, u"programs");
    if (program == nullptr)
        return std::nullopt;
    // Day documents are the save's set writes whose path begins with the program's path and
    // "/daily_workouts/": for a program at "programs/p1", "programs/p1/daily_workouts/d1" is
    // taken.
    const std::string daysPath = program->path + "/daily_workouts/";
    cloud::DocumentSnapshot programDocument;
    programDocument.path = program->path;
    programDocument.exists = true;
    programDocument.data = program->data;
    cloud::QuerySnapshot days;
    for (const auto& write : save.writes) {
        // rfind with position 0 only matches at the start of the path, which makes it a prefix
        // test.
        if (write.kind != "set" || write.path.rfind(daysPath, 0) != 0)
            continue;
        cloud::DocumentSnapshot day;
        day.path = write.path;
        day.exists = true;
        day.data = write.data;
        days.documents.push_back(std::move(day));
    }
    // The rebuilt snapshots go through the same copyFrom as stored programs, so a refused program
    // is read by the same rules and throws the same way.
    auto copy = copyFrom(programDocument, days, untitledDay);
    if (!copy)
        return std::nullopt;
    const models::DocumentReader read("programs", program->data);
    // A program document with no playerId gives an empty player id.
    return RefusedProgram{read.optionalText("playerId").value_or(QString()), std::move(*copy)};
}

}  // namespace torvel::training
