#pragma once
// The rules of the player app that need no window: brand colours, tab positions, which links may be
// followed, which advertisements a player sees, the course progress figure, the completion ticks, the
// plan windows and the range of the profile's figures. The screens call these and the tests check them.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

#include "app/models/ad_model.h"
#include "platform/engine/encodable_value.h"

namespace torvel::player {

using platform::engine::EncodableMap;
using platform::engine::EncodableValue;

// ---- brand ----

// The gym colour stored under `key` of `tenant`, or `fallback` when it is missing, unreadable or fully
// transparent ("0x" with six digits reads with alpha 0): a title never ends up white on white.
QColor brandColor(const EncodableMap& tenant, const char* key, const QColor& fallback);
// A flag of the gym document; absent or not a flag reads true.
bool brandSwitch(const EncodableMap& tenant, const char* key);
// A text of a document; absent or not a text gives `fallback`.
QString textOf(const EncodableMap& map, const char* key, const QString& fallback = {});
// `text` behind a mark that gives its paragraph the page's direction, so that a name written in the other
// script (a Latin name on an Arabic page) still starts at the page's reading start.
QString inPageDirection(const QString& text, Qt::LayoutDirection page);
std::optional<QString> optionalTextOf(const EncodableMap& map, const char* key);

// Text that another user stored (a coach's meal, note or supplement name, a program's title), as a label
// shows it: shortened to kLongestShownText characters with an ellipsis when longer, so that nobody's text
// stalls the window; the stored value stays as it is. Labels show it as plain text, never as markup.
inline constexpr qsizetype kLongestShownText = 4000;
QString shownText(const QString& stored);
// The same set apart from the text around it (FSI … PDI), so that its direction marks and overrides end
// with it.
QString isolatedText(const QString& stored);

// `color` laid at `alpha` opacity over the opaque `under`: the colour a tinted chip or selection shows.
QColor tinted(const QColor& under, const QColor& color, double alpha);
// A text colour of `preferred`'s hue that reads on `color` laid at `alpha` over `under`.
QColor readableOnTint(const QColor& under, const QColor& color, double alpha, const QColor& preferred);

// ---- tabs ----

enum class Tab { Home, Workout, Diet, Supplements, Profile };

struct TabSwitches {
    bool workout = true;
    bool diet = true;
    bool supplements = true;
};

// The tabs shown, in order.
QList<Tab> shownTabs(const TabSwitches& switches);
// The position of `tab` among the tabs shown, or none when the gym hides it.
std::optional<int> tabPosition(Tab tab, const TabSwitches& switches);

// ---- links ----

enum class LinkKind {
    Refused,     // neither a web address nor one of the app's own targets
    Navigation,  // "nav:" followed by a name
    Web,         // http or https with a host
};
// Links from push data and advertisements are followed only as web addresses or as "nav:" targets;
// anything else (file:, javascript:, a custom handler, text without a scheme) is refused.
LinkKind classifyLink(const QString& target);
// The tab a "nav:" target names: "nav:workout", "nav:diet", "nav:supplements".
std::optional<Tab> navigationTab(const QString& target);
// Follows a link from push data or an advertisement: a web address opens in the browser, a "nav:" target
// selects its tab through `selectTab` when one is given and the tab is shown, anything else is refused and
// logged. Answers whether something happened.
bool followLink(const QString& target, const TabSwitches& switches, const std::function<void(int)>& selectTab,
                const char* logPrefix);

// ---- advertisements ----

struct AdAudience {
    QString tenantId;
    QString branch;
    qint64 age = 0;
    double weight = 0.0;
    QString goal;

    static AdAudience of(const EncodableMap& player, const QString& branch);
};

// The first moment an advertisement is no longer shown: the midnight after its `endDate`'s day, so an
// advertisement whose end is the chosen day at 00:00 stays visible through that whole day.
QDateTime adHiddenFrom(const models::AdModel& ad);
bool adTargets(const models::AdModel& ad, const AdAudience& audience, const QDateTime& now);
// The ads that target the audience, highest priority first (equal priorities keep the query's order).
// Documents that do not read as advertisements are left out.
QList<models::AdModel> keptAds(const QList<std::pair<QString, EncodableMap>>& documents,
                               const AdAudience& audience, const QDateTime& now);

// ---- course ----

struct CourseFigures {
    int done = 0;
    int expected = 1;
    double progress = 0.0;  // 0..1
    int percent = 0;
};
// The home tab's figure from every day document of the course. A course whose training and rest days
// add up to 0 or less counts one cycle of its training days, so nothing divides by zero.
CourseFigures courseFigures(const QList<EncodableMap>& days, qint64 trainingDays, qint64 restDays,
                            qint64 duration);
// An integer read from the text form of a value (an integer, or text of one); `fallback` otherwise.
qint64 integerFromText(const EncodableValue* value, qint64 fallback);
// Whole days left until `end`, truncated toward zero.
qint64 daysLeft(const QDateTime& now, const QDateTime& end);

// ---- completion ticks ----

inline constexpr qint64 kTickMinutes = 300;
QString completionKey(const QString& exerciseId, int position);
// A tick counts while it is less than 300 whole minutes old (a time ahead of `now` counts too).
bool tickCounts(const platform::engine::Timestamp& tick, const QDateTime& now);

struct DayFigures {
    int count = 0;
    int done = 0;
    double progress = 0.0;
    bool completed = false;
};
DayFigures dayFigures(const EncodableMap& day, const QDateTime& now);

// ---- plans ----

// A plan is current while start - 48 h < now < start + duration days + 48 h.
bool planIsCurrent(const QDateTime& start, qint64 durationDays, const QDateTime& now);
// A plan is finished once now is after start + duration days.
bool planIsFinished(const QDateTime& start, qint64 durationDays, const QDateTime& now);

// ---- layout ----

// The widest a tab's content grows on wide windows, in logical pixels: forms and lists of cards.
inline constexpr int kFormWidth = 720;
inline constexpr int kListWidth = 1200;
// The room on each side of a column `cap` pixels wide at most, in a page `width` pixels wide: at least
// `padding`, more when the page is wider than the column needs.
inline int sideRoom(int width, int cap, int padding) {
    return std::max(padding, (width - cap) / 2);
}

// ---- profile figures ----

enum class Figure { Weight, Height, Age };
struct FigureRange {
    double min;
    double max;
};
FigureRange figureRange(Figure figure);
// The value typed for a figure, or none when it is no number or lies outside its range (an age must be
// whole).
std::optional<double> readFigure(Figure figure, const QString& typed);

}  // namespace torvel::player

namespace torvel::player {

// The gym's look as the player app reads it from its `tenants` document. A primary colour that is
// missing or unreadable takes the app's own blue, never white, so titles on it stay readable.
struct PlayerBrand {
    QColor primary;
    QColor background;
    QColor card;
    QColor text;
    QColor subText;
    std::optional<QString> logoUrl;
    QString brandName;
    TabSwitches switches;

    static PlayerBrand from(const EncodableMap& tenant);
    bool operator==(const PlayerBrand&) const = default;
};

}  // namespace torvel::player

#include "app/models/workout_exercise.h"

namespace torvel::player {

// The groups of a day: consecutive exercises sharing a `superSetId` go together; an exercise without one
// stands alone. Each group is the list of its exercises' positions in the day.
QList<QList<int>> groupExercises(const QList<models::WorkoutExercise>& exercises);
// The colour of a set type by its exact text: "Super Set" red, "Drop Set" orange, "Circuit" green,
// "Giant Set" purple, anything else blue.
QColor setTypeColor(const QString& type);
// Whether a single exercise shows its type chip: any type but "normal" (any case), "عادي" and "Straight Set".
bool showsTypeChip(const QString& type);

}  // namespace torvel::player
