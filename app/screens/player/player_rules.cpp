/*
 * Pure helpers for the player screens, reading loosely typed document maps (text, colours,
 * switches, numbers) with fallbacks and turning them into what the screens show: visible tabs and
 * link routing, advertisement targeting and order, course and day progress, plan time windows,
 * checked body figures, brand colours and exercise grouping. They keep no state; each result
 * depends only on the arguments, with followLink the one helper that acts, by selecting a tab
 * through its callback or handing a web address to the URL launcher.
 */
#include "app/screens/player/player_rules.h"

#include <QDebug>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "app/models/color_text.h"
#include "app/models/document_reader.h"
#include "app/models/record_error.h"
#include "app/models/stored_number.h"
#include "app/utils/kit/colors.h"
#include "app/utils/shown_text.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"

namespace torvel::player {

namespace {

// A stored null counts the same as a missing key, so every caller needs only one null-pointer
// check.
const EncodableValue* find(const EncodableMap& map, const char* key) {
    auto it = map.find(EncodableValue(std::string(key)));
    if (it == map.end() || it->second.isNull())
        return nullptr;
    return &it->second;
}

}  // namespace

QString inPageDirection(const QString& text, Qt::LayoutDirection page) {
    // Prefixes a right-to-left mark (U+200F) or a left-to-right mark (U+200E), so text that starts
    // with neutral characters such as digits or punctuation takes the page's direction.
    return QChar(page == Qt::RightToLeft ? 0x200F : 0x200E) + text;
}

// Falls back when the key is missing, null or holds a non-string value such as a number.
QString textOf(const EncodableMap& map, const char* key, const QString& fallback) {
    const auto* value = find(map, key);
    if (value == nullptr || !value->is<std::string>())
        return fallback;
    return QString::fromStdString(value->as<std::string>());
}

QString shownText(const QString& stored) {
    return shortened(stored, kLongestShownText);
}

QString isolatedText(const QString& stored) {
    return isolated(shownText(stored));
}

// Unlike textOf, absence stays distinguishable from a stored empty string.
std::optional<QString> optionalTextOf(const EncodableMap& map, const char* key) {
    const auto* value = find(map, key);
    if (value == nullptr || !value->is<std::string>())
        return std::nullopt;
    return QString::fromStdString(value->as<std::string>());
}

// An unparsable or fully transparent colour falls back, so a brand setting cannot make an element
// invisible.
QColor brandColor(const EncodableMap& tenant, const char* key, const QColor& fallback) {
    const QColor color = models::colorFromText(optionalTextOf(tenant, key), fallback);
    if (!color.isValid() || color.alpha() == 0)
        return fallback;
    return color;
}

// A per-channel linear blend: alpha 0 gives `under`, 1 gives `color`; e.g. white under black at
// 0.25 gives 0.75 in each channel. The result is opaque, since no alpha is passed.
QColor tinted(const QColor& under, const QColor& color, double alpha) {
    auto mix = [alpha](double a, double b) { return a + (b - a) * alpha; };
    return QColor::fromRgbF(mix(under.redF(), color.redF()), mix(under.greenF(), color.greenF()),
                            mix(under.blueF(), color.blueF()));
}

QColor readableOnTint(const QColor& under, const QColor& color, double alpha, const QColor& preferred) {
    return kit::readableOn(tinted(under, color, alpha), preferred);
}

// A missing or non-boolean switch reads as on, so a section is hidden only when explicitly set to
// false.
bool brandSwitch(const EncodableMap& tenant, const char* key) {
    const auto* value = find(tenant, key);
    if (value == nullptr || !value->is<bool>())
        return true;
    return value->as<bool>();
}

// Home always comes first and Profile last; e.g. with diet off the list is Home, Workout,
// Supplements, Profile, so Supplements sits at 2.
QList<Tab> shownTabs(const TabSwitches& switches) {
    QList<Tab> tabs{Tab::Home};
    if (switches.workout)
        tabs << Tab::Workout;
    if (switches.diet)
        tabs << Tab::Diet;
    if (switches.supplements)
        tabs << Tab::Supplements;
    tabs << Tab::Profile;
    return tabs;
}

// The position in the shown list, not the enum value; nullopt when the tab is switched off.
std::optional<int> tabPosition(Tab tab, const TabSwitches& switches) {
    const int index = shownTabs(switches).indexOf(tab);
    if (index < 0)
        return std::nullopt;
    return index;
}

// The nav: prefix is checked before URL parsing; a web link needs a valid URL with a host, so
// "https:foo" is refused, and the scheme is compared lowercased.
LinkKind classifyLink(const QString& target) {
    const QString trimmed = target.trimmed();
    if (trimmed.startsWith(QStringLiteral("nav:")))
        return LinkKind::Navigation;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return LinkKind::Refused;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return LinkKind::Web;
    return LinkKind::Refused;
}

// Exact names after trimming only; anything else, such as "nav:home", gives nullopt and followLink
// answers false.
std::optional<Tab> navigationTab(const QString& target) {
    const QString name = target.trimmed();
    if (name == QLatin1String("nav:workout"))
        return Tab::Workout;
    if (name == QLatin1String("nav:diet"))
        return Tab::Diet;
    if (name == QLatin1String("nav:supplements"))
        return Tab::Supplements;
    return std::nullopt;
}

// Answers true only when a tab was selected or the launcher reported it could open the address.
bool followLink(const QString& target, const TabSwitches& switches, const std::function<void(int)>& selectTab,
                const char* logPrefix) {
    switch (classifyLink(target)) {
        case LinkKind::Navigation: {
            qDebug().noquote() << "Internal navigation requested: " + target;
            const auto tab = navigationTab(target);
            if (!tab || !selectTab)
                return false;
            const auto position = tabPosition(*tab, switches);
            if (!position)
                return false;
            selectTab(*position);
            return true;
        }
        case LinkKind::Web: {
            static const QStringList web{QStringLiteral("http"), QStringLiteral("https")};
            // Handed to the desktop, which answers on a later turn.
            const QUrl url(target.trimmed());
            // Both the check and the launch are limited to the http and https schemes.
            const bool opened = platform::plugins::UrlLauncher::canLaunch(url, web);
            if (opened)
                platform::plugins::UrlLauncher::launch(url, web);
            else
                qDebug().noquote() << QString::fromLatin1(logPrefix) + QStringLiteral("not opened");
            return opened;
        }
        case LinkKind::Refused:
            break;
    }
    // An empty target is refused silently; any other refused target is logged as a warning.
    if (!target.isEmpty())
        qWarning().noquote() << QString::fromLatin1(logPrefix) + QStringLiteral(
                                                                     "refused a link that is neither "
                                                                     "http(s) nor nav:");
    return false;
}

// Fields missing from the player document stay empty text or zero, which the range checks in
// adTargets then compare against.
AdAudience AdAudience::of(const EncodableMap& player, const QString& branch) {
    AdAudience audience;
    audience.tenantId = textOf(player, "tenantId");
    audience.branch = branch;
    audience.goal = textOf(player, "goal");
    // A number truncated toward zero; anything that is no whole count in range reads as no age.
    if (const auto* age = find(player, "age"))
        audience.age = models::storedWholeNumber(*age, true).value_or(0);
    // Weight may be stored as an integer, a double or numeric text; unparsable text gives 0.0 and
    // any other type leaves the field as default-initialised.
    if (const auto* weight = find(player, "weight")) {
        if (weight->is<std::int64_t>())
            audience.weight = static_cast<double>(weight->as<std::int64_t>());
        else if (weight->is<double>())
            audience.weight = weight->as<double>();
        else if (weight->is<std::string>()) {
            bool ok = false;
            const double read = QString::fromStdString(weight->as<std::string>()).toDouble(&ok);
            audience.weight = ok ? read : 0.0;
        }
    }
    return audience;
}

// Midnight at the start of the day after the end date, so an ad stays visible through its whole
// last day whatever time of day endDate holds.
QDateTime adHiddenFrom(const models::AdModel& ad) {
    return QDateTime(ad.endDate.date().addDays(1), QTime(0, 0));
}

// A zero bound or absent target imposes nothing; bounds are inclusive, and an audience with age 0
// fails any positive minimum age.
bool adTargets(const models::AdModel& ad, const AdAudience& audience, const QDateTime& now) {
    if (now >= adHiddenFrom(ad))
        return false;
    if (ad.targetTenantId && *ad.targetTenantId != audience.tenantId)
        return false;
    if (ad.targetBranch && !ad.targetBranch->isEmpty() && *ad.targetBranch != audience.branch)
        return false;
    if (ad.minAge > 0 && audience.age < ad.minAge)
        return false;
    if (ad.maxAge > 0 && audience.age > ad.maxAge)
        return false;
    if (ad.minWeight > 0 && audience.weight < ad.minWeight)
        return false;
    if (ad.maxWeight > 0 && audience.weight > ad.maxWeight)
        return false;
    if (ad.targetGoal && *ad.targetGoal != audience.goal)
        return false;
    return true;
}

// Unreadable documents are logged and skipped; the stable sort puts higher priority first and
// keeps document order among equal priorities.
QList<models::AdModel> keptAds(const QList<std::pair<QString, EncodableMap>>& documents,
                               const AdAudience& audience, const QDateTime& now) {
    QList<models::AdModel> kept;
    for (const auto& [id, map] : documents) {
        try {
            // The clock always returns the fixed `now`, so every ad is read and judged at the same
            // instant.
            auto ad = models::AdModel::fromMap(map, id, [now] { return now; });
            if (adTargets(ad, audience, now))
                kept << ad;
        } catch (const models::RecordError& error) {
            qDebug().noquote() << "Skipping unreadable advertisement " + id + ": " +
                                      QString::fromUtf8(error.what());
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const models::AdModel& a, const models::AdModel& b) {
        return a.priority > b.priority;
    });
    return kept;
}

// Accepts an integer or trimmed decimal text; doubles and other types give the fallback.
qint64 integerFromText(const EncodableValue* value, qint64 fallback) {
    if (value == nullptr)
        return fallback;
    if (value->is<std::int64_t>())
        return value->as<std::int64_t>();
    if (value->is<std::string>()) {
        bool ok = false;
        const qint64 read = QString::fromStdString(value->as<std::string>()).trimmed().toLongLong(&ok);
        return ok ? read : fallback;
    }
    return fallback;
}

qint64 daysLeft(const QDateTime& now, const QDateTime& end) {
    const qint64 ms = now.msecsTo(end);
    // Integer division truncates toward zero: 36 hours left gives 1, and 36 hours past the end
    // gives -1.
    return ms / (24LL * 3600 * 1000);
}

// Counts exercises of days whose dayIndex is at most trainingDays (a missing index reads as 0 and
// counts) and completions across all days without any age check. E.g. three training days of 4
// exercises, 1 rest day and duration 28 give perCycle 12, cycles 7, expected 84; 42 done gives
// progress 0.5 and percent 50.
CourseFigures courseFigures(const QList<EncodableMap>& days, qint64 trainingDays, qint64 restDays,
                            qint64 duration) {
    CourseFigures figures;
    qint64 perCycle = 0;
    for (const auto& day : days) {
        const auto* list = find(day, "exercises");
        const auto* times = find(day, "completionTimes");
        const EncodableMap* completions =
            times != nullptr && times->is<EncodableMap>() ? &times->as<EncodableMap>() : nullptr;
        qint64 dayIndex = 0;
        if (const auto* index = find(day, "dayIndex"); index != nullptr && index->is<std::int64_t>())
            dayIndex = index->as<std::int64_t>();
        if (list == nullptr || !list->is<platform::engine::EncodableList>())
            continue;
        const auto& entries = list->as<platform::engine::EncodableList>();
        if (dayIndex <= trainingDays)
            perCycle += static_cast<qint64>(entries.size());
        for (std::size_t j = 0; j < entries.size(); ++j) {
            if (!entries[j].is<EncodableMap>() || completions == nullptr)
                continue;
            const QString key = completionKey(textOf(entries[j].as<EncodableMap>(), "exerciseId"), int(j));
            if (completions->count(EncodableValue(key.toStdString())) > 0)
                ++figures.done;
        }
    }
    const qint64 cycleLength = trainingDays + restDays;
    const double cycles = cycleLength > 0 ? double(duration) / double(cycleLength) : 1.0;
    const double expected = std::trunc(double(perCycle) * cycles);
    // An expectation below 1 (no exercises) or too large for an int becomes 1, so the division
    // below never divides by zero.
    figures.expected = expected >= 1.0 && expected < 2e9 ? int(expected) : 1;
    // Capped at 1 when more completions are stored than expected.
    figures.progress = std::min(1.0, double(figures.done) / double(figures.expected));
    figures.percent = int(figures.progress * 100.0);
    return figures;
}

// The position keeps two appearances of the same exercise apart, e.g. "squat_0" and "squat_3".
QString completionKey(const QString& exerciseId, int position) {
    return exerciseId + QLatin1Char('_') + QString::number(position);
}

// Both times become microseconds before whole elapsed minutes are taken; a tick in the future
// gives negative minutes and always counts.
bool tickCounts(const platform::engine::Timestamp& tick, const QDateTime& now) {
    const qint64 tickMicros = tick.seconds * 1000000LL + tick.nanoseconds / 1000;
    const qint64 nowMicros = now.toMSecsSinceEpoch() * 1000LL;
    const qint64 minutes = (nowMicros - tickMicros) / 60000000LL;
    return minutes < kTickMinutes;
}

// Only ticks younger than kTickMinutes count, so a day's progress clears once its ticks age out.
// Entries that are not maps are looked up with an empty exercise id.
DayFigures dayFigures(const EncodableMap& day, const QDateTime& now) {
    DayFigures figures;
    const auto* list = find(day, "exercises");
    const auto* times = find(day, "completionTimes");
    const EncodableMap* completions =
        times != nullptr && times->is<EncodableMap>() ? &times->as<EncodableMap>() : nullptr;
    if (list == nullptr || !list->is<platform::engine::EncodableList>())
        return figures;
    const auto& entries = list->as<platform::engine::EncodableList>();
    figures.count = int(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // With no completion map, done stays 0 while count still reports the list size.
        if (completions == nullptr)
            break;
        const QString id =
            entries[i].is<EncodableMap>() ? textOf(entries[i].as<EncodableMap>(), "exerciseId") : QString();
        auto it = completions->find(EncodableValue(completionKey(id, int(i)).toStdString()));
        if (it != completions->end() && it->second.is<platform::engine::Timestamp>() &&
            tickCounts(it->second.as<platform::engine::Timestamp>(), now))
            ++figures.done;
    }
    figures.progress = figures.count > 0 ? double(figures.done) / double(figures.count) : 0.0;
    // An empty day is never completed.
    figures.completed = figures.count > 0 && figures.done == figures.count;
    return figures;
}

namespace {

constexpr qint64 kHourMs = 3600LL * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;

// A plan's end in milliseconds since the epoch: its start plus whole 24-hour days, never a calendar day
// that a clock change makes 23 or 25 hours long. The duration is bounded (a hundred million days, far past
// any date) so that the milliseconds never overflow.
qint64 planEndMs(const QDateTime& start, qint64 durationDays) {
    constexpr qint64 kLongest = 100'000'000;
    const qint64 days = std::clamp(durationDays, -kLongest, kLongest);
    return start.toMSecsSinceEpoch() + days * kDayMs;
}

}  // namespace

// Current from 48 hours before the start until 48 hours after the end, both bounds exclusive.
bool planIsCurrent(const QDateTime& start, qint64 durationDays, const QDateTime& now) {
    const qint64 at = now.toMSecsSinceEpoch();
    return start.toMSecsSinceEpoch() - 48 * kHourMs < at &&
           at < planEndMs(start, durationDays) + 48 * kHourMs;
}

// Strictly after the end; within the 48-hour grace a plan can be both current and finished.
bool planIsFinished(const QDateTime& start, qint64 durationDays, const QDateTime& now) {
    return now.toMSecsSinceEpoch() > planEndMs(start, durationDays);
}

// Inclusive bounds used by readFigure.
FigureRange figureRange(Figure figure) {
    switch (figure) {
        case Figure::Weight:
            return {20.0, 300.0};
        case Figure::Height:
            return {80.0, 250.0};
        case Figure::Age:
            return {8.0, 100.0};
    }
    // Reached only for a value outside the listed enumerators; the zero range then admits only 0.
    return {0.0, 0.0};
}

// E.g. " 72.5 " as a weight gives 72.5; "16.5" as an age and "350" as a weight both give nullopt.
// The finiteness check keeps infinities and NaN out before the range test.
std::optional<double> readFigure(Figure figure, const QString& typed) {
    bool ok = false;
    const double value = typed.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    if (figure == Figure::Age && value != std::trunc(value))
        return std::nullopt;
    const auto range = figureRange(figure);
    if (value < range.min || value > range.max)
        return std::nullopt;
    return value;
}

}  // namespace torvel::player

namespace torvel::player {

// Each colour falls back to a palette default when missing, unparsable or transparent; the three
// section switches default to on.
PlayerBrand PlayerBrand::from(const EncodableMap& tenant) {
    PlayerBrand brand;
    brand.primary = brandColor(tenant, "primaryColor", kit::blue(800));
    brand.background = brandColor(tenant, "backgroundColor", kit::grey(100));
    brand.card = brandColor(tenant, "cardColor", kit::white());
    brand.text = brandColor(tenant, "textColor", kit::black());
    brand.subText = brandColor(tenant, "subTextColor", kit::grey(500));
    brand.logoUrl = optionalTextOf(tenant, "logoUrl");
    brand.brandName = textOf(tenant, "brandName");
    brand.switches = {brandSwitch(tenant, "hasWorkouts"), brandSwitch(tenant, "hasDiets"),
                      brandSwitch(tenant, "hasSupplements")};
    return brand;
}

}  // namespace torvel::player

namespace torvel::player {

// Groups consecutive indices sharing a set superSetId; an exercise without one stands alone, and
// separated runs of the same id are not merged. E.g. ids A, A, none, B, A give [0,1], [2], [3],
// [4].
QList<QList<int>> groupExercises(const QList<models::WorkoutExercise>& exercises) {
    QList<QList<int>> groups;
    int i = 0;
    while (i < exercises.size()) {
        QList<int> group{i};
        const auto id = exercises.at(i).superSetId;
        ++i;
        if (id) {
            while (i < exercises.size() && exercises.at(i).superSetId == id)
                group << i++;
        }
        groups << group;
    }
    return groups;
}

// Exact, case-sensitive labels; any other type, including an unknown one, is blue.
QColor setTypeColor(const QString& type) {
    if (type == QLatin1String("Super Set"))
        return kit::red(500);
    if (type == QLatin1String("Drop Set"))
        return kit::orange(500);
    if (type == QLatin1String("Circuit"))
        return kit::green(500);
    if (type == QLatin1String("Giant Set"))
        return kit::purple(500);
    return kit::blue(500);
}

// No chip for "normal" in any letter case, for the Arabic label spelled here, or for "Straight
// Set" exactly.
bool showsTypeChip(const QString& type) {
    return type.toLower() != QLatin1String("normal") && type != QStringLiteral("عادي") &&
           type != QLatin1String("Straight Set");
}

}  // namespace torvel::player
