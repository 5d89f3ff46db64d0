/*
 * Describes saves that the server refused for good, using the store's record of each: its code,
 * its message and its list of writes. describeRefusedSave picks the write that stands for the
 * save, names its kind from that write's collection and its title from its data, then chooses a
 * reason. A quota refusal is tested first; it is recognised by a verify write on the gym document
 * that carries a used counter. Rule-named permission refusals come next, then general sentences by
 * code. readRefusedSaves fetches the kept records and turns a read failure into an empty list.
 */
#include "app/services/refused_save_text.h"

#include <QDebug>
#include <QRegularExpression>

#include "app/models/document_keys.h"
#include "app/models/program_model.h"
#include "app/services/refusal_text.h"
#include "platform/toolkit/localization.h"

namespace torvel {

namespace toolkit = platform::toolkit;
namespace collections = models::collections;

namespace {

// "tenants/g1" gives "tenants" and "tenants/g1/programs/p7" gives "programs". A path with no slash
// gives an empty string.
std::string collectionIdOf(const std::string& documentPath) {
    const auto slash = documentPath.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string collection = documentPath.substr(0, slash);
    const auto before = collection.rfind('/');
    return before == std::string::npos ? collection : collection.substr(before + 1);
}

// The write that says what the save was: the first that writes a document other than the gym (whose
// counters a plan save moves too), or else the first that writes anything.
const cloud::RefusedSave::Write* mainWrite(const cloud::RefusedSave& save) {
    const cloud::RefusedSave::Write* first = nullptr;
    for (const auto& write : save.writes) {
        // Verify entries only check a document and write nothing, so they never name the save.
        if (write.kind == "verify")
            continue;
        if (first == nullptr)
            first = &write;
        // For [update tenants/g1, set programs/p7] the programs write is returned, even though the
        // gym write comes first.
        if (collectionIdOf(write.path) != collections::kTenants)
            return &write;
    }
    // When only gym documents are written, the first of those writes is returned. With no
    // non-verify write at all, the result is null.
    return first;
}

QString kindKey(const std::string& collection) {
    struct Kind {
        const char* collection;
        const char* key;
    };
    static const Kind kinds[] = {
        {collections::kPrograms, "save_kind_program"},
        {collections::kDailyWorkouts, "save_kind_program"},
        {collections::kDiets, "save_kind_diet"},
        {collections::kSupplements, "save_kind_supplement"},
        {collections::kPlayers, "save_kind_player"},
        {collections::kMeasurements, "save_kind_player"},
        {collections::kProgressReports, "save_kind_player"},
        {collections::kUsers, "save_kind_coach"},
        {collections::kTenants, "save_kind_gym"},
        {collections::kExercises, "save_kind_exercise"},
        {collections::kAds, "save_kind_ad"},
        {collections::kHelpRequests, "save_kind_help_request"},
    };
    // A linear scan. An unknown or empty collection gets save_kind_other.
    for (const Kind& kind : kinds) {
        if (collection == kind.collection)
            return QString::fromLatin1(kind.key);
    }
    return QStringLiteral("save_kind_other");
}

// A program saved without a title of its own stores the key of the default title, shown translated.
QString nameOf(const cloud::EncodableMap& data) {
    // The keys are tried in this order, and the first non-empty string wins. A value of another
    // type is skipped.
    for (const char* key : {"title", "name", "brandName"}) {
        auto found = data.find(cloud::EncodableValue(key));
        if (found == data.end())
            continue;
        if (const auto* text = found->second.getIf<std::string>(); text && !text->empty())
            return models::shownProgramTitle(QString::fromStdString(*text));
    }
    return {};
}

// The kind of plan a collection holds, none for other documents.
std::optional<PlanKind> planKindOf(const std::string& collection) {
    if (collection == collections::kPrograms || collection == collections::kDailyWorkouts)
        return PlanKind::Workouts;
    if (collection == collections::kDiets)
        return PlanKind::Diets;
    if (collection == collections::kSupplements)
        return PlanKind::Supplements;
    return std::nullopt;
}

// In the plural form the maximum asks for in the user's language.
QString quotaText(PlanKind kind, qint64 max) {
    const char* key = kind == PlanKind::Workouts ? "err_quota_exceeded_programs"
                      : kind == PlanKind::Diets  ? "err_quota_exceeded_diet"
                                                 : "err_quota_exceeded_supplements";
    return toolkit::trCount(QString::fromLatin1(key), max, {{QStringLiteral("max"), QString::number(max)}});
}

// The maximum a limit check found reached, in the store's words for it: "... which is not below 3 at
// \"maxWorkouts\"." None when the refusal does not say.
std::optional<qint64> refusedLimit(const std::string& message, PlanKind kind) {
    // The pattern is built per kind so that a message quoting another kind's max key is not read
    // as this kind's limit. escape keeps the key literal inside the pattern.
    const QRegularExpression limit(
        QStringLiteral("not below (\\d+) at \"%1\"")
            .arg(QRegularExpression::escape(QString::fromStdString(quotaMaxKey(kind)))));
    const QRegularExpressionMatch found = limit.match(QString::fromStdString(message));
    bool read = false;
    // For the message quoted above, and a kind whose max key is "maxWorkouts", the captured "3"
    // gives 3.
    const qint64 most = found.hasMatch() ? found.captured(1).toLongLong(&read) : 0;
    // A number too large for toLongLong leaves read false, so the result is none rather than 0.
    return read ? std::optional<qint64>(most) : std::nullopt;
}

}  // namespace

std::optional<RefusedQuota> refusedQuotaOf(const cloud::RefusedSave& save) {
    // Only failed-precondition is taken as the gym's conditional check refusing the batch.
    if (save.code != "failed-precondition")
        return std::nullopt;
    for (const auto& write : save.writes) {
        if (write.kind != "verify" || collectionIdOf(write.path) != collections::kTenants)
            continue;
        for (PlanKind kind : {PlanKind::Workouts, PlanKind::Diets, PlanKind::Supplements}) {
            // The first kind, in the order Workouts, Diets, Supplements, whose used key appears in
            // the verify data decides the result.
            if (write.data.count(cloud::EncodableValue(quotaUsedKey(kind))))
                return RefusedQuota{kind, refusedLimit(save.message, kind)};
        }
    }
    return std::nullopt;
}

QString RefusedSaveText::message() const {
    // The unnamed notice uses its own key, which has no name placeholder.
    if (name.isEmpty())
        return toolkit::tr(QStringLiteral("not_saved_unnamed"),
                           {{QStringLiteral("what"), what}, {QStringLiteral("why"), why}});
    return toolkit::tr(
        QStringLiteral("not_saved_named"),
        {{QStringLiteral("what"), what}, {QStringLiteral("name"), name}, {QStringLiteral("why"), why}});
}

RefusedSaveText describeRefusedSave(const cloud::RefusedSave& save) {
    RefusedSaveText text;
    const auto* write = mainWrite(save);
    // Without a main write, kindKey gets an empty collection and gives save_kind_other.
    text.what = toolkit::tr(kindKey(write ? collectionIdOf(write->path) : std::string()));
    if (write)
        text.name = nameOf(write->data);
    // The quota test must come first: a quota refusal is also failed-precondition and would
    // otherwise be told as "changed".
    if (const auto quota = refusedQuotaOf(save)) {
        text.why = quota->limit ? quotaText(quota->kind, *quota->limit)
                                : toolkit::tr(QStringLiteral("not_saved_reason_quota"));
    } else if (save.code == "permission-denied" && !refusalRule(save.message).empty()) {
        text.why = refusalText(save.code, save.message,
                               planKindOf(write ? collectionIdOf(write->path) : std::string()));
    } else if (save.code == "permission-denied") {
        text.why = toolkit::tr(QStringLiteral("not_saved_reason_permission"));
    } else if (save.code == "aborted" || save.code == "not-found" || save.code == "already-exists" ||
               save.code == "failed-precondition") {
        text.why = toolkit::tr(QStringLiteral("not_saved_reason_changed"));
    } else {
        // Every other code, including ones this program does not know.
        text.why = toolkit::tr(QStringLiteral("not_saved_reason_invalid"));
    }
    return text;
}

QCoro::Task<std::vector<cloud::RefusedSave>> readRefusedSaves() {
    try {
        co_return co_await cloud::Store::instance().refusedSaves();
    } catch (const cloud::CloudError& error) {
        // The failure goes to the debug log only. The caller receives an empty list, the same as
        // when nothing was refused.
        qDebug().noquote() << QStringLiteral("The refused saves cannot be read: ") +
                                  QString::fromUtf8(error.what());
    }
    co_return std::vector<cloud::RefusedSave>{};
}

}  // namespace torvel
