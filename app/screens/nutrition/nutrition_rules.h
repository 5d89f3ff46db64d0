#pragma once
// What the diet and supplement editors and their histories decide without a window: the duration, the
// drafts kept between openings, the documents written, the form filled from a stored plan, the period of
// a plan, the copy sheet's search and the sentence a failed save shows.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

#include "app/models/supplement_item.h"
#include "app/services/plan_quota.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::nutrition {

inline constexpr qint64 kDefaultDurationDays = 30;
inline constexpr int kHistoryPageSize = 10;

// The longest plan a coach can save: ten years. A diet or a course of supplements is followed day by
// day and looked at again within months; ten years leaves every real plan room, while a typo of a few
// more digits (1e14 days ends past the last date the calendar holds) is refused before it is stored and
// shown to the player with no end.
inline constexpr qint64 kLongestPlanDays = 3650;

// The duration field read as whole days (a sign allowed); 30 when it is no whole number.
qint64 durationDays(const QString& text);
// A plan lasts at least one day and at most kLongestPlanDays; a save of any other is refused. A number
// too long for 64 bits is too long a plan (or too short, with a minus), not "no number".
enum class DurationProblem { None, TooShort, TooLong };
DurationProblem durationProblem(const QString& text);
// The translated sentence that refuses a duration; empty for DurationProblem::None.
QString durationProblemText(DurationProblem problem);
// The last day shown under the duration field: start plus the duration.
QDate planEndDate(const QDateTime& start, qint64 days);

// The local drafts, under "diet_draft_" / "supp_draft_" and the player's id.
QString dietDraftKey(const QString& playerId);
QString supplementDraftKey(const QString& playerId);

struct DietDraft {
    QString duration = QStringLiteral("30");
    QString notes;
    std::optional<QStringList> meals;  // absent: the meal fields stay as they are
};
struct SupplementDraft {
    QString duration = QStringLiteral("30");
    QString notes;
    std::optional<QList<models::SupplementItem>> items;  // absent: the items stay as they are
};

// {"duration", "notes", "meals"} in this order, texts as typed, empty meals included.
QString encodeDietDraft(const QString& duration, const QString& notes, const QStringList& meals);
// {"duration", "notes", "items"} in this order, every item as {"name", "dose", "timing"}.
QString encodeSupplementDraft(const QString& duration, const QString& notes,
                              const QList<models::SupplementItem>& items);
// A stored draft, or nothing when the text is empty or corrupt: no JSON object, or a key holding a
// value of another kind. A corrupt draft is never partly applied.
std::optional<DietDraft> decodeDietDraft(const QString& text);
std::optional<SupplementDraft> decodeSupplementDraft(const QString& text);

// The meals a save keeps: each trimmed, blank ones left out, in order.
QStringList keptMeals(const QStringList& typed);
// The items a save keeps: those whose name holds more than blanks, as typed.
QList<models::SupplementItem> namedItems(const QList<models::SupplementItem>& items);

// The `diets` document of a save: the meals also spread over breakfast, lunch, dinner and snacks (the
// fourth and later meals joined with blank lines), `updatedAt` the store's time of the commit.
cloud::EncodableMap dietDocument(const QString& playerId, const QString& coachId, const QString& tenantId,
                                 const QDateTime& start, qint64 days, const QStringList& meals,
                                 const QString& notes);

// The form filled from a stored plan. Meals: the non-empty texts of `meals`, or of breakfast, lunch,
// dinner and snacks when `meals` is missing; at least one (empty) meal; texts as formText gives them.
// Throws on values of the wrong kind.
struct DietForm {
    QStringList meals;
    QString notes;
    QString duration;
};
DietForm dietFormFrom(const cloud::EncodableMap& document);
// Items: every stored item, named or not; at least one empty item.
struct SupplementForm {
    QList<models::SupplementItem> items;
    QString notes;
    QString duration;
};
SupplementForm supplementFormFrom(const cloud::EncodableMap& document);

// A stored duration a history card can use: whole days within models::kLargestStoredCount.
bool readablePlanDays(qint64 days);
// A plan is shown active until a day after its last day; one that has not begun is active too. A
// duration beyond readablePlanDays has no end (an invalid date-time).
QDateTime planEnd(const QDateTime& start, qint64 days);
bool planIsActive(const QDateTime& start, qint64 days, const QDateTime& now);
// The plan's first and last day, "yyyy/MM/dd", joined by the arrow of periodBetween.
QString historyPeriodText(const QDateTime& start, qint64 days, Qt::LayoutDirection direction);

// Text another user stored, as a label shows it: at most kShownTextLength characters (cut between two
// characters, never inside one, and ended with "…"), so that a megabyte of text stalls no window; the
// stored value itself is untouched. `isolatedStoredText` also isolates it, for a place inside a sentence:
// its own direction and any override it holds end with it.
inline constexpr int kShownTextLength = 2000;
QString shownStoredText(const QString& text);
QString isolatedStoredText(const QString& text);

// A stored text as a copied plan puts it in an editor's field: at most kLongestFormText characters (a
// field laid out over megabytes would stall the window; no meal, note or supplement runs that long).
inline constexpr int kLongestFormText = 10000;
QString formText(const QString& text);

// The copy sheet's search: `search` is already lower-cased and not trimmed; an empty one passes all.
bool playerMatches(const QString& name, const QString& phone, const QString& search);

// The translated sentence a failed save shows: the quota text for a quota refusal, and otherwise that the
// plan was not saved and why in the user's terms (never the text of the failure itself).
QString saveFailureSentence(const std::exception& error, PlanKind kind);

}  // namespace torvel::nutrition
