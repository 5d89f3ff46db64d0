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

// The duration field read as whole days (a sign allowed); 30 when it is no whole number.
qint64 durationDays(const QString& text);
// A plan lasts at least one day; a save of a shorter one is refused.
inline bool isValidDuration(qint64 days) {
    return days >= 1;
}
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
// dinner and snacks when `meals` is missing; at least one (empty) meal. Throws on values of the wrong kind.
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

// A plan is shown active until a day after its last day; one that has not begun is active too.
QDateTime planEnd(const QDateTime& start, qint64 days);
bool planIsActive(const QDateTime& start, qint64 days, const QDateTime& now);
// "yyyy/MM/dd ➡ yyyy/MM/dd"; the cards isolate it so that it reads from the first day in Arabic pages too.
QString historyPeriodText(const QDateTime& start, qint64 days);

// The copy sheet's search: `search` is already lower-cased and not trimmed; an empty one passes all.
bool playerMatches(const QString& name, const QString& phone, const QString& search);

// The translated sentence a failed save shows (the quota text for a quota refusal, a sentence naming
// the failure otherwise; never an exception's type or prefix).
QString saveFailureSentence(const std::exception& error, PlanKind kind);

}  // namespace torvel::nutrition
