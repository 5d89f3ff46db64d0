/*
 * Picks the program a player is running now from a list of program snapshots, measures how much of
 * it has been ticked off, and prints its sheet. chooseCurrentCourse yields a CourseChoice whose
 * trainingDays and cycles are what courseProgress needs to size the expected work.
 * printProgramSheet first awaits fetchSheetBranding, then combines sheetTitle with the program's
 * start and duration and hands everything to the PDF service. Numeric fields fall back to 30 days,
 * 3 training days and 1 rest day when absent or not whole numbers.
 */
#include "app/screens/coach/current_course.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/models/document_keys.h"
#include "app/models/iso_date.h"
#include "app/models/program_model.h"
#include "app/screens/coach/player_values.h"
#include "app/services/pdf_service.h"
#include "app/services/refusal_text.h"
#include "app/utils/assets.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"

namespace torvel::coach {

namespace {

constexpr char kDefaultTitle[] = "default_program_title";
// 48 hours of slack on each side of a course, so a program about to start or just finished still
// counts as current.
constexpr qint64 kMarginMs = 48LL * 3600 * 1000;
// One day in milliseconds; a duration in days is multiplied by it to find the end.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// A null value, or one whose text parseWhole rejects, gives `fallback`, so a malformed field
// behaves like a missing one.
int wholeOr(const cloud::EncodableValue& value, int fallback) {
    if (value.isNull())
        return fallback;
    const auto parsed = parseWhole(valueText(value));
    return parsed ? static_cast<int>(*parsed) : fallback;
}

QString storedTitleOf(const cloud::EncodableMap& program, const QString& fallback) {
    // `title` wins over `programName`; a key holding something other than text is skipped rather
    // than read as empty.
    for (const char* key : {"title", "programName"}) {
        const auto* text = valueAt(program, key).getIf<std::string>();
        if (text != nullptr)
            return QString::fromStdString(*text);
    }
    return fallback;
}

}  // namespace

// Returns the first match in input order, so the caller's ordering decides between overlapping
// programs.
std::optional<CourseChoice> chooseCurrentCourse(const std::vector<cloud::DocumentSnapshot>& programs,
                                                const QDateTime& now) {
    for (const auto& program : programs) {
        const auto* startText = program.get("startDate").getIf<std::string>();
        if (startText == nullptr)
            continue;
        const auto start = models::parseIsoText(QString::fromStdString(*startText));
        if (!start)
            continue;
        CourseChoice choice;
        choice.duration = wholeOr(program.get("duration"), 30);
        choice.trainingDays = wholeOr(program.get("trainingDays"), 3);
        choice.restDays = wholeOr(program.get("restDays"), 1);
        const qint64 startMs = start->toMSecsSinceEpoch();
        // Example: a 30-day program ends exactly 30 × 24 hours after its start instant.
        const qint64 endMs = startMs + static_cast<qint64>(choice.duration) * kDayMs;
        const qint64 nowMs = now.toMSecsSinceEpoch();
        // Both bounds are strict: a `now` exactly 48 hours before the start, or exactly 48 hours
        // after the end, is outside.
        if (!(nowMs > startMs - kMarginMs && nowMs < endMs + kMarginMs))
            continue;
        // A zero sum becomes 1 to avoid dividing by zero. Example: 30 days with 3 training and 1
        // rest day gives 30 / 4 = 7.5 cycles.
        const int divisor = choice.trainingDays + choice.restDays;
        choice.cycles = static_cast<double>(choice.duration) / (divisor == 0 ? 1 : divisor);
        // When neither title key holds text, the untranslated key text itself is stored.
        choice.storedTitle = storedTitleOf(program.data, QString::fromLatin1(kDefaultTitle));
        choice.program = program;
        return choice;
    }
    return std::nullopt;
}

CourseProgress courseProgress(const std::vector<cloud::DocumentSnapshot>& days, const CourseChoice& course) {
    // Exercises of the training days of one cycle, summed over all day documents.
    qint64 perCycle = 0;
    CourseProgress progress;
    for (const auto& day : days) {
        const auto* index = day.get("dayIndex").getIf<std::int64_t>();
        // A missing or non-integer dayIndex reads as 0 and therefore counts as a training day.
        const std::int64_t dayIndex = index != nullptr ? *index : 0;
        const auto* exercises = day.get("exercises").getIf<cloud::EncodableList>();
        const auto* ticks = day.get("completionTimes").getIf<cloud::EncodableMap>();
        // A day without an exercises list adds nothing, not even its ticks.
        if (exercises == nullptr)
            continue;
        // Only days with an index up to trainingDays size the cycle; ticks on later days still
        // count toward `done`.
        if (dayIndex <= course.trainingDays)
            perCycle += static_cast<qint64>(exercises->size());
        // Without a completion map, the day's exercises are expected but none are done.
        if (ticks == nullptr)
            continue;
        for (std::size_t j = 0; j < exercises->size(); ++j) {
            const auto* entry = (*exercises)[j].getIf<cloud::EncodableMap>();
            if (entry == nullptr)
                continue;
            // A tick's key is the exercise id, "_", and its position, e.g. "ex1_2", so the same
            // exercise appearing twice in one day is ticked separately.
            const QString key =
                valueText(valueAt(*entry, "exerciseId")) + QLatin1Char('_') + QString::number(j);
            if (ticks->contains(cloud::EncodableValue(key.toStdString())))
                ++progress.done;
        }
    }
    // Example: 12 exercises per cycle × 7.5 cycles = 90 expected; fractions are truncated.
    auto expected = static_cast<qint64>(std::trunc(static_cast<double>(perCycle) * course.cycles));
    // An expectation of 0 becomes 1 so the ratio below never divides by zero.
    progress.expected = expected == 0 ? 1 : static_cast<int>(expected);
    // Capped at 1, so extra ticks never push past 100 %.
    progress.ratio = std::min(1.0, static_cast<double>(progress.done) / progress.expected);
    // Example: a ratio of 0.456 gives 45.
    progress.percent = static_cast<int>(std::trunc(progress.ratio * 100.0));
    return progress;
}

QString sheetTitle(const cloud::EncodableMap& program) {
    const QString stored = storedTitleOf(program, QString());
    // The translated fallback applies only when neither key exists at all; a key that is present
    // but empty or not text still goes through shownProgramTitle with an empty title.
    if (stored.isEmpty() && !program.contains(cloud::EncodableValue("title")) &&
        !program.contains(cloud::EncodableValue("programName")))
        return platform::toolkit::tr(QStringLiteral("fallback_current_course"));
    return models::shownProgramTitle(stored);
}

QCoro::Task<SheetBranding> fetchSheetBranding(cloud::EncodableMap program) {
    SheetBranding branding;
    // Kept when there is no coachId or the coach document is missing; an existing coach without a
    // name gets "fallback_coach" instead.
    branding.coachName = platform::toolkit::tr(QStringLiteral("coach_default_name"));
    const QString coachId = textAt(program, "coachId");
    QString tenantId = textAt(program, "tenantId");
    auto& store = cloud::Store::instance();
    if (!coachId.isEmpty()) {
        const cloud::DocumentReference coachRef =
            store.collection(models::collections::kUsers).doc(coachId.toStdString());
        // The coach is read before the gym because the gym id may come from the coach's document.
        const cloud::DocumentSnapshot coach = co_await coachRef.get();
        if (coach.exists) {
            const QString name = textAt(coach.data, "name");
            branding.coachName =
                name.isEmpty() ? platform::toolkit::tr(QStringLiteral("fallback_coach")) : name;
            // The program's own tenantId takes precedence over the coach's.
            if (tenantId.isEmpty())
                tenantId = textAt(coach.data, "tenantId");
        }
    }
    if (!tenantId.isEmpty()) {
        const cloud::DocumentReference gymRef =
            store.collection(models::collections::kTenants).doc(tenantId.toStdString());
        const cloud::DocumentSnapshot gym = co_await gymRef.get();
        if (gym.exists) {
            const QString brand = textAt(gym.data, "brandName");
            // An existing gym with an empty brandName still shows the default brand.
            branding.brandName = brand.isEmpty() ? QStringLiteral("Gym App") : brand;
            const QString logo = textAt(gym.data, "logoUrl");
            // logoUrl stays empty unless the gym stores a non-empty address.
            if (!logo.isEmpty())
                branding.logoUrl = logo;
        }
    }
    co_return branding;
}

QCoro::Task<QString> printProgramSheet(QString programId, cloud::EncodableMap program, QString playerId) {
    const SheetBranding branding = co_await fetchSheetBranding(program);
    const auto* startText = valueAt(program, "startDate").getIf<std::string>();
    std::optional<QDateTime> start;
    if (startText != nullptr)
        start = models::parseIsoText(QString::fromStdString(*startText));
    // A missing or unparsable startDate prints the sheet as starting now.
    const QDateTime startDate = start ? *start : platform::toolkit::Clock::now();
    const qint64 duration = wholeOr(valueAt(program, "duration"), 30);
    const QString title = sheetTitle(program);
    PdfSources sources = PdfSources::standard(assetsFolder());
    const std::optional<QString> path =
        co_await PdfService::saveProgramPdf(programId, title, startDate, duration, branding.logoUrl,
                                            branding.coachName, playerId, branding.brandName, sources);
    // No path from the PDF service is reported to the user as a translated ToldError.
    if (!path)
        throw ToldError(platform::toolkit::tr(QStringLiteral("err_sheet_not_saved")));
    QString saved = *path;
    co_return saved;
}

}  // namespace torvel::coach
