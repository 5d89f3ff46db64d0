// How a failure is told to the user, in the program's shipped languages: every code either backend or the
// server answers, with the words the server or the embedded store wrote beside it, reads as one sentence of
// the user's language that never repeats those words; the rules the server names (the gym's switch of a kind
// of plans, the coach's own right to them) are told apart, each for its kind of plan.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>

#include "app/services/refusal_text.h"
#include "app/services/refused_save_text.h"
#include "tests/app/services/shipped_languages_fixture.h"

namespace {

using torvel::PlanKind;

class RefusalTextTest : public ShippedLanguagesTest {};

// The codes the server, the embedded backend and the clients answer, and one no version of this program
// knows yet.
const std::vector<std::string> kCodes = {"permission-denied",
                                         "unauthorized",
                                         "operation-not-allowed",
                                         "resource-exhausted",
                                         "too-many-requests",
                                         "quota-exceeded",
                                         "file-too-large",
                                         "aborted",
                                         "failed-precondition",
                                         "not-found",
                                         "object-not-found",
                                         "already-exists",
                                         "email-already-in-use",
                                         "unavailable",
                                         "network-request-failed",
                                         "deadline-exceeded",
                                         "cancelled",
                                         "unauthenticated",
                                         "requires-recent-login",
                                         "wrong-password",
                                         "invalid-credential",
                                         "user-not-found",
                                         "invalid-email",
                                         "weak-password",
                                         "user-disabled",
                                         "inactive",
                                         "suspended",
                                         "invalid-argument",
                                         "out-of-range",
                                         "internal",
                                         "internal-error",
                                         "server-error",
                                         "data-loss",
                                         "unimplemented",
                                         "channel-not-found",
                                         "not-implemented",
                                         "bad-answer",
                                         "a-code-from-a-later-server"};

// Words the server and the backends write beside a code: none of them is ever shown as it stands.
const std::vector<std::string> kServerWords = {
    "the account may not do this",
    "plan-kind-off: the gym does not offer plans of this kind",
    "plan-right-removed: the coach may not write plans of this kind",
    "a-rule-from-a-later-server: something this program has never heard of",
    "Missing or insufficient permissions to delete a document.",
    "the database cannot be reached: try again in a moment",
    "the server could not complete the call",
    "The server did not answer in time.",
    "<b>bold</b> &amp; \u202Eevil",
    ""};

const QRegularExpression kKeyPattern(QStringLiteral("\\b[a-z0-9]+(_[a-z0-9]+)+\\b"));
const QRegularExpression kLatinLetter(QStringLiteral("[A-Za-z]"));

std::optional<PlanKind> kPlanKinds[] = {std::nullopt, PlanKind::Workouts, PlanKind::Diets,
                                        PlanKind::Supplements};

TEST_F(RefusalTextTest, EveryCodeReadsInTheUsersLanguageAndNeverRepeatsTheServer) {
    for (const char* locale : {"en", "ar"}) {
        ASSERT_TRUE(m_localization.setLocale(QString::fromLatin1(locale)));
        for (const auto& code : kCodes)
            for (const auto& words : kServerWords)
                for (const auto& kind : kPlanKinds) {
                    const cloud::CloudError error(code, words);
                    const QString text = torvel::refusalText(error, kind);
                    const std::string where = std::string(locale) + " " + code + " \"" + words + "\"";
                    EXPECT_FALSE(text.trimmed().isEmpty()) << where;
                    EXPECT_FALSE(kKeyPattern.match(text).hasMatch()) << where << ": " << text.toStdString();
                    EXPECT_FALSE(text.contains(u'{') || text.contains(u'}')) << where;
                    EXPECT_FALSE(text.contains(QString::fromStdString(code))) << where;
                    if (!words.empty()) {
                        EXPECT_FALSE(text.contains(QString::fromStdString(words))) << where;
                        // Nor a piece of them: the rule's name or the reason after it.
                        for (const QString& piece : QString::fromStdString(words).split(QStringLiteral(": ")))
                            EXPECT_FALSE(text.contains(piece)) << where << ": " << text.toStdString();
                    }
                    if (QString::fromLatin1(locale) == QStringLiteral("ar")) {
                        EXPECT_FALSE(kLatinLetter.match(text).hasMatch())
                            << where << ": " << text.toStdString();
                    }
                    EXPECT_EQ(text, torvel::refusalText(code, words, kind)) << where;
                }
    }
}

// The gym's switch and the coach's own right are two different sentences, each naming the kind of plan, and
// neither is the general refusal of a right.
TEST_F(RefusalTextTest, TheGymsSwitchAndTheCoachsRightAreToldApartForEachKind) {
    for (const char* locale : {"en", "ar"}) {
        ASSERT_TRUE(m_localization.setLocale(QString::fromLatin1(locale)));
        const QString general =
            torvel::refusalText(cloud::CloudError("permission-denied", "the account may not do this"));
        std::set<QString> told{general};
        for (const auto& kind : kPlanKinds) {
            for (const char* words : {"plan-kind-off: the gym does not offer plans of this kind",
                                      "plan-right-removed: the coach may not write plans of this kind"}) {
                const QString text = torvel::refusalText(cloud::CloudError("permission-denied", words), kind);
                EXPECT_TRUE(told.insert(text).second)
                    << locale << " " << words << " is told as another refusal: " << text.toStdString();
            }
        }
        // A rule named under another code is that code's, not the rule's.
        EXPECT_EQ(
            torvel::refusalText(cloud::CloudError("invalid-argument", "plan-kind-off: x"), PlanKind::Diets),
            torvel::refusalText(cloud::CloudError("invalid-argument", "x")));
    }
    ASSERT_TRUE(m_localization.setLocale(QStringLiteral("en")));
    EXPECT_EQ(
        torvel::refusalText(cloud::CloudError("permission-denied", "plan-kind-off: off"), PlanKind::Diets),
        QStringLiteral("Your gym has turned diet plans off."));
    EXPECT_EQ(torvel::refusalText(cloud::CloudError("permission-denied", "plan-right-removed: taken"),
                                  PlanKind::Diets),
              QStringLiteral("Your right to make diet plans has been taken away."));
}

// Failures of this program's own: one whose text is already the user's passes as it is; any other is told
// with a general sentence, its English left to the log.
TEST_F(RefusalTextTest, OwnFailuresAreToldInTheUsersLanguage) {
    for (const char* locale : {"en", "ar"}) {
        ASSERT_TRUE(m_localization.setLocale(QString::fromLatin1(locale)));
        const QString told = platform::toolkit::tr(QStringLiteral("err_not_signed_in"));
        EXPECT_EQ(torvel::refusalText(torvel::ToldError(told)), told);
        const QString local = torvel::refusalText(std::runtime_error("the gym's document does not exist"));
        EXPECT_FALSE(local.contains(QStringLiteral("document"))) << local.toStdString();
        EXPECT_EQ(local, platform::toolkit::tr(QStringLiteral("refusal_local")));
        EXPECT_EQ(torvel::refusalText(torvel::QuotaRefused(PlanKind::Diets, 4)),
                  platform::toolkit::trCount(QStringLiteral("err_quota_exceeded_diet"), 4,
                                             {{QStringLiteral("max"), QStringLiteral("4")}}));
    }
}

// A plan save that waited offline and that the server refused under the plan rights names the rule in the
// list of saves not saved, as the builder does when it saves online.
TEST_F(RefusalTextTest, ARefusedSaveNamesThePlanRuleThatRefusedIt) {
    struct Case {
        const char* path;
        const char* words;
        std::optional<PlanKind> kind;
    };
    for (const char* locale : {"en", "ar"}) {
        ASSERT_TRUE(m_localization.setLocale(QString::fromLatin1(locale)));
        for (const Case& c :
             {Case{"diets/d1", "plan-kind-off: the gym does not offer plans of this kind", PlanKind::Diets},
              Case{"supplements/s1", "plan-right-removed: the coach may not", PlanKind::Supplements},
              Case{"programs/p1/daily_workouts/day1", "plan-kind-off: no", PlanKind::Workouts}}) {
            cloud::RefusedSave save;
            save.code = "permission-denied";
            save.message = c.words;
            save.writes.push_back({"set", c.path, {}});
            EXPECT_EQ(torvel::describeRefusedSave(save).why,
                      torvel::refusalText(save.code, save.message, c.kind))
                << locale << " " << c.path;
        }
        // A refusal naming no rule keeps the list's own words.
        cloud::RefusedSave plain;
        plain.code = "permission-denied";
        plain.message = "the account may not do this";
        plain.writes.push_back({"set", "diets/d1", {}});
        EXPECT_EQ(torvel::describeRefusedSave(plain).why,
                  platform::toolkit::tr(QStringLiteral("not_saved_reason_permission")));
    }
}

}  // namespace
