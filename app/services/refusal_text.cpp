/*
 * Turns a failure into one translated sentence. The exception overload tests the program's own
 * exception types first, then the store's CloudError, whose code and message go to the string
 * overload. Any other exception gets the general local sentence. The string overload reads a rule
 * name from the start of a permission-denied message to choose a sentence for that kind of plan.
 * Otherwise it looks the code up in a fixed table, and refusal_unknown covers codes the table
 * lacks.
 */
#include "app/services/refusal_text.h"

#include <map>

#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/localization.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// Our codes and rule names are lowercase words joined by '-'.
bool isName(const std::string& text) {
    // Text of more than 40 characters, or with capitals, digits or spaces, is not a rule, so prose
    // in front of ": " is rejected. "plan-kind-off" passes; "Missing permissions" does not.
    if (text.empty() || text.size() > 40)
        return false;
    for (char c : text) {
        if ((c < 'a' || c > 'z') && c != '-')
            return false;
    }
    return true;
}

// Without a kind the suffix is empty and the generic key is used. With Diets,
// "refusal_plan_kind_off" becomes "refusal_plan_kind_off_diets".
const char* kindSuffix(std::optional<PlanKind> kind) {
    if (!kind)
        return "";
    switch (*kind) {
        case PlanKind::Workouts:
            return "_programs";
        case PlanKind::Diets:
            return "_diets";
        case PlanKind::Supplements:
            return "_supplements";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

// The sentence of a code, by the words the user knows it in.
const char* codeKey(const std::string& code) {
    // Several codes share one sentence. Lookup is exact and case-sensitive, and the function-local
    // static table is built once, on the first call.
    static const std::map<std::string, const char*> keys = {
        {"permission-denied", "refusal_permission"},
        {"unauthorized", "refusal_permission"},
        {"operation-not-allowed", "refusal_permission"},
        {"resource-exhausted", "refusal_limit"},
        {"too-many-requests", "refusal_limit"},
        {"quota-exceeded", "refusal_limit"},
        {"file-too-large", "refusal_file_too_large"},
        {"aborted", "refusal_changed"},
        {"failed-precondition", "refusal_changed"},
        {"not-found", "refusal_not_found"},
        {"object-not-found", "refusal_not_found"},
        {"already-exists", "refusal_taken"},
        {"email-already-in-use", "refusal_email_taken"},
        {"unavailable", "refusal_unreachable"},
        {"network-request-failed", "refusal_unreachable"},
        {"deadline-exceeded", "refusal_unreachable"},
        {"cancelled", "refusal_unreachable"},
        {"unauthenticated", "refusal_session_ended"},
        {"requires-recent-login", "refusal_recent_login"},
        {"wrong-password", "refusal_wrong_password"},
        {"invalid-credential", "refusal_wrong_password"},
        {"user-not-found", "refusal_user_not_found"},
        {"invalid-email", "refusal_invalid_email"},
        {"weak-password", "refusal_weak_password"},
        {"user-disabled", "refusal_account_off"},
        {"inactive", "refusal_account_off"},
        {"suspended", "refusal_account_off"},
        {"invalid-argument", "refusal_invalid"},
        {"out-of-range", "refusal_invalid"},
        {"internal", "refusal_server_error"},
        {"internal-error", "refusal_server_error"},
        {"server-error", "refusal_server_error"},
        {"data-loss", "refusal_server_error"},
        {"unimplemented", "refusal_server_error"},
        // The program's own plug-ins, on this computer.
        {"channel-not-found", "refusal_local"},
        {"not-implemented", "refusal_local"},
        {"bad-answer", "refusal_local"},
    };
    const auto found = keys.find(code);
    return found == keys.end() ? "refusal_unknown" : found->second;
}

QString quotaReachedText(PlanKind kind, qint64 max) {
    const char* key = kind == PlanKind::Workouts ? "err_quota_exceeded_programs"
                      : kind == PlanKind::Diets  ? "err_quota_exceeded_diet"
                                                 : "err_quota_exceeded_supplements";
    // trCount chooses the plural form from max and also fills the "max" placeholder with it.
    return toolkit::trCount(QString::fromLatin1(key), max, {{QStringLiteral("max"), QString::number(max)}});
}

}  // namespace

std::string refusalRule(const std::string& message) {
    // Only the first ": " counts, so "a-b: c: d" gives "a-b", and a message with no ": " names no
    // rule.
    const auto colon = message.find(": ");
    if (colon == std::string::npos)
        return {};
    std::string rule = message.substr(0, colon);
    return isName(rule) ? rule : std::string();
}

QString refusalText(const std::string& code, const std::string& message, std::optional<PlanKind> kind) {
    // A rule is looked for only under permission-denied. A rule other than these two, or a rule
    // under another code, falls through to the code's table sentence.
    if (code == "permission-denied") {
        const std::string rule = refusalRule(message);
        if (rule == "plan-kind-off")
            return toolkit::tr(QStringLiteral("refusal_plan_kind_off") + QLatin1String(kindSuffix(kind)));
        if (rule == "plan-right-removed")
            return toolkit::tr(QStringLiteral("refusal_plan_right_removed") +
                               QLatin1String(kindSuffix(kind)));
    }
    return toolkit::tr(QString::fromLatin1(codeKey(code)));
}

QString refusalText(const std::exception& error, std::optional<PlanKind> kind) {
    // Only ToldError's own text is shown as it is. Every other type is told through translation
    // keys.
    if (const auto* told = dynamic_cast<const ToldError*>(&error))
        return told->text();
    if (const auto* quota = dynamic_cast<const QuotaRefused*>(&error))
        return quotaReachedText(quota->kind(), quota->max());
    if (const auto* gym = dynamic_cast<const GymUnknown*>(&error))
        return toolkit::tr(gym->named() ? QStringLiteral("err_gym_missing")
                                        : QStringLiteral("err_no_club_data"));
    // what() is passed as the message only so that refusalRule can read a rule from its start. The
    // text itself is never returned.
    if (const auto* refusal = dynamic_cast<const cloud::CloudError*>(&error))
        return refusalText(refusal->code(), refusal->what(), kind);
    // A failure of this program's own, whose text is for its log.
    return toolkit::tr(QStringLiteral("refusal_local"));
}

}  // namespace torvel
