// How a refused save is told to the user, in the program's shipped languages: every kind of save and every
// reason reads as text of the language (no key, no unfilled placeholder), a program saved under the default
// title shows that title translated, and a quota refusal counts its plans in the language's plural forms.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/models/document_keys.h"
#include "app/services/plan_quota.h"
#include "app/services/refused_save_text.h"
#include "platform/cloud/store/write_apply.h"
#include "tests/app/services/shipped_languages_fixture.h"

namespace {

using torvel::PlanKind;
namespace collections = torvel::models::collections;

class RefusedSaveTextTest : public ShippedLanguagesTest {};

cloud::RefusedSave saveOf(const std::string& code, const std::string& path, cloud::EncodableMap data) {
    cloud::RefusedSave save;
    save.code = code;
    save.writes.push_back({"set", path, std::move(data)});
    return save;
}

// What the server says when a plan's check of the gym's counter finds it at the gym's maximum `max`: the
// store's own words for the refusal.
std::string quotaRefusalWords(PlanKind kind, qint64 max) {
    namespace store = platform::cloud;
    const cloud::EncodableValue used(torvel::quotaUsedKey(kind));
    const cloud::EncodableMap gym{
        {used, cloud::EncodableValue(std::int64_t{max})},
        {cloud::EncodableValue(torvel::quotaMaxKey(kind)), cloud::EncodableValue(std::int64_t{max})}};
    const auto checked = store::applyWrite(
        gym,
        store::Write::verify(
            std::string(collections::kTenants) + "/gymA",
            {{used, store::field_value::belowField(torvel::quotaMaxKey(kind),
                                                   cloud::EncodableValue(std::int64_t{100}))}}),
        cloud::Timestamp{});
    EXPECT_FALSE(checked.ok());
    return checked.ok() ? std::string() : checked.error().message;
}

// A plan save the gym's quota refused at the maximum `max` (the refusal's words say none when it is
// missing): the plan, and the check of the gym's counter that failed.
cloud::RefusedSave quotaRefusal(PlanKind kind, cloud::EncodableMap plan, std::optional<qint64> max = 3) {
    const char* collection = kind == PlanKind::Workouts ? collections::kPrograms
                             : kind == PlanKind::Diets  ? collections::kDiets
                                                        : collections::kSupplements;
    auto save = saveOf("failed-precondition", std::string(collection) + "/plan1", std::move(plan));
    save.writes.push_back({"verify",
                           std::string(collections::kTenants) + "/gymA",
                           {{cloud::EncodableValue(torvel::quotaUsedKey(kind)), cloud::EncodableValue(1)}}});
    if (max)
        save.message = quotaRefusalWords(kind, *max);
    return save;
}

// What a key looks like: lower-case words joined by underscores ("save_kind_program",
// "default_program_title").
const QRegularExpression kKeyLike(QStringLiteral("\\b[a-z0-9]+(_[a-z0-9]+)+\\b"));
const QRegularExpression kOnlyKeyLetters(QStringLiteral("^[a-z_]+$"));

void expectReadable(const QString& text, const std::string& where) {
    EXPECT_FALSE(text.trimmed().isEmpty()) << where;
    EXPECT_FALSE(kOnlyKeyLetters.match(text).hasMatch()) << where << ": " << text.toStdString();
    EXPECT_FALSE(kKeyLike.match(text).hasMatch()) << where << ": " << text.toStdString();
    EXPECT_FALSE(text.contains(u'{') || text.contains(u'}')) << where << ": " << text.toStdString();
}

TEST_F(RefusedSaveTextTest, EveryKindAndReasonReadsInBothLanguages) {
    const std::vector<std::string> collectionsKnown = {
        collections::kPrograms,     collections::kDiets,   collections::kSupplements, collections::kPlayers,
        collections::kUsers,        collections::kTenants, collections::kExercises,   collections::kAds,
        collections::kHelpRequests, "somewhere_else"};
    const std::vector<std::string> nested = {
        std::string(collections::kPrograms) + "/p1/" + collections::kDailyWorkouts + "/day1",
        std::string(collections::kPlayers) + "/p1/" + collections::kMeasurements + "/m1",
        std::string(collections::kPlayers) + "/p1/" + collections::kProgressReports + "/r1"};
    const std::vector<std::string> codes = {
        "permission-denied",   "aborted",          "not-found", "already-exists",
        "failed-precondition", "invalid-argument", "internal"};
    const std::vector<cloud::EncodableMap> documents = {
        {{cloud::EncodableValue("title"), cloud::EncodableValue("default_program_title")}},
        {{cloud::EncodableValue("name"), cloud::EncodableValue("Sara")}},
        {{cloud::EncodableValue("brandName"), cloud::EncodableValue("Iron")}},
        {}};
    std::vector<std::string> paths;
    for (const auto& collection : collectionsKnown)
        paths.push_back(collection + "/doc1");
    paths.insert(paths.end(), nested.begin(), nested.end());

    for (const char* locale : {"en", "ar"}) {
        ASSERT_TRUE(m_localization.setLocale(QString::fromLatin1(locale)));
        std::vector<cloud::RefusedSave> saves;
        for (const auto& path : paths)
            for (const auto& code : codes)
                for (const auto& document : documents)
                    saves.push_back(saveOf(code, path, document));
        for (PlanKind kind : {PlanKind::Workouts, PlanKind::Diets, PlanKind::Supplements})
            for (const auto& document : documents)
                for (std::optional<qint64> max :
                     {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(1),
                      std::optional<qint64>(2), std::optional<qint64>(11), std::optional<qint64>(100)})
                    saves.push_back(quotaRefusal(kind, document, max));
        saves.emplace_back();  // a refusal that names no write at all

        for (const auto& save : saves) {
            const std::string where =
                std::string(locale) + " " + save.code + " " +
                (save.writes.empty() ? std::string("(no write)") : save.writes.front().path) + " " +
                save.message;
            const torvel::RefusedSaveText text = torvel::describeRefusedSave(save);
            expectReadable(text.what, where + " what");
            expectReadable(text.why, where + " why");
            if (!text.name.isEmpty())
                expectReadable(text.name, where + " name");
            expectReadable(text.message(), where + " message");
        }
    }
}

TEST_F(RefusedSaveTextTest, AProgramUnderTheDefaultTitleIsNamedInTheUsersLanguage) {
    struct Case {
        const char* locale;
        QString name;
    };
    for (const Case& c :
         {Case{"en", QStringLiteral("Training program")}, Case{"ar", QStringLiteral("برنامج تدريبي")}}) {
        ASSERT_TRUE(m_localization.setLocale(QString::fromLatin1(c.locale)));
        const auto save =
            saveOf("permission-denied", "programs/p1",
                   {{cloud::EncodableValue("title"), cloud::EncodableValue("default_program_title")}});
        EXPECT_EQ(torvel::describeRefusedSave(save).name, c.name) << c.locale;
        // A title the coach typed shows as typed.
        const auto typed = saveOf("permission-denied", "programs/p1",
                                  {{cloud::EncodableValue("title"), cloud::EncodableValue("Strength")}});
        EXPECT_EQ(torvel::describeRefusedSave(typed).name, QStringLiteral("Strength")) << c.locale;
    }
}

// The maximum told is the one the server refused at, whatever the gym holds by the time the notice is read,
// and a refusal that does not carry it names no number at all.
TEST_F(RefusedSaveTextTest, AQuotaRefusalKeepsTheMaximumItWasRefusedAtAndNeverInventsOne) {
    for (const char* locale : {"en", "ar"}) {
        ASSERT_TRUE(m_localization.setLocale(QString::fromLatin1(locale)));
        const cloud::RefusedSave atOne = quotaRefusal(PlanKind::Workouts, {}, 1);
        const QString before = torvel::describeRefusedSave(atOne).why;
        EXPECT_EQ(before, torvel::describeRefusedSave(quotaRefusal(PlanKind::Workouts, {}, 1)).why);
        EXPECT_NE(before, torvel::describeRefusedSave(quotaRefusal(PlanKind::Workouts, {}, 5)).why) << locale;
        EXPECT_TRUE(before.contains(QRegularExpression(QStringLiteral("1|واحد")))) << before.toStdString();

        const QString unsaid =
            torvel::describeRefusedSave(quotaRefusal(PlanKind::Workouts, {}, std::nullopt)).why;
        EXPECT_EQ(unsaid, platform::toolkit::tr(QStringLiteral("not_saved_reason_quota"))) << locale;
        EXPECT_FALSE(unsaid.contains(QRegularExpression(QStringLiteral("\\d")))) << unsaid.toStdString();
    }
}

struct PluralCase {
    const char* locale;
    PlanKind kind;
    qint64 max;
    QString counted;  // the number and its noun as the sentence must hold them
};

void PrintTo(const PluralCase& c, std::ostream* out) {
    *out << c.locale << " " << c.max << " " << c.counted.toStdString();
}

class QuotaRefusalPlurals : public RefusedSaveTextTest, public ::testing::WithParamInterface<PluralCase> {};

TEST_P(QuotaRefusalPlurals, CountThePlansInTheLanguagesPluralForm) {
    const PluralCase& c = GetParam();
    ASSERT_TRUE(m_localization.setLocale(QString::fromLatin1(c.locale)));
    const QString why = torvel::describeRefusedSave(quotaRefusal(c.kind, {}, c.max)).why;
    EXPECT_TRUE(why.contains(c.counted)) << why.toStdString() << " lacks " << c.counted.toStdString();
}

std::vector<PluralCase> pluralCases() {
    std::vector<PluralCase> cases;
    const struct {
        PlanKind kind;
        const char* one;
        const char* more;
    } english[] = {{PlanKind::Workouts, "1 program.", "%1 programs."},
                   {PlanKind::Diets, "1 diet plan.", "%1 diet plans"},
                   {PlanKind::Supplements, "1 supplement plan.", "%1 supplement plans"}};
    for (const auto& e : english) {
        cases.push_back({"en", e.kind, 1, QString::fromUtf8(e.one)});
        for (qint64 n : {2, 3, 11, 100})
            cases.push_back({"en", e.kind, n, QString::fromUtf8(e.more).arg(n)});
    }
    // Arabic: one and two are words of their own, 3 to 10 take the plural, 11 to 99 the singular with
    // tanween, 100 the plain singular.
    const struct {
        PlanKind kind;
        const char* forms[5];
    } arabic[] = {{PlanKind::Workouts, {"برنامج واحد", "برنامجان", "3 برامج", "11 برنامجًا", "100 برنامج"}},
                  {PlanKind::Diets, {"خطة واحدة", "خطتان", "3 خطط", "11 خطة", "100 خطة"}},
                  {PlanKind::Supplements, {"خطة واحدة", "خطتان", "3 خطط", "11 خطة", "100 خطة"}}};
    const qint64 counts[] = {1, 2, 3, 11, 100};
    for (const auto& a : arabic)
        for (int i = 0; i < 5; ++i)
            cases.push_back({"ar", a.kind, counts[i], QString::fromUtf8(a.forms[i])});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Counts, QuotaRefusalPlurals, ::testing::ValuesIn(pluralCases()),
                         [](const auto& info) {
                             const PluralCase& c = info.param;
                             const char* kind = c.kind == PlanKind::Workouts ? "Programs"
                                                : c.kind == PlanKind::Diets  ? "Diets"
                                                                             : "Supplements";
                             return std::string(c.locale) + kind + std::to_string(c.max);
                         });

}  // namespace
