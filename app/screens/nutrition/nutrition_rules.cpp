/*
 * Holds the editors' window-free rules as free functions with no shared state. Duration text is
 * read by durationDays and judged by durationProblem before a save. Drafts go out through the
 * encode functions as ordered JSON and come back through the decode functions, which reject a
 * draft whole on any value of the wrong kind. A save builds its document with dietDocument, a
 * copied plan fills a form through dietFormFrom or supplementFormFrom, which throw on wrong kinds,
 * and the history functions turn a start and a day count into an end, an active flag and a period
 * text.
 */
#include "app/screens/nutrition/nutrition_rules.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "app/models/iso_date.h"
#include "app/models/stored_number.h"
#include "app/services/quota_rules.h"
#include "app/services/refusal_text.h"
#include "app/utils/date_text.h"
#include "app/utils/shown_text.h"
#include "platform/toolkit/localization.h"

namespace torvel::nutrition {

namespace toolkit = platform::toolkit;
using Json = nlohmann::ordered_json;
// Drafts are read into a sorted object: a lookup costs the logarithm of the keys, and a stored draft
// with tens of thousands of keys is read in linear-logarithmic time, not quadratic (an ordered object
// looks for each key it inserts among all before it). Order matters only when writing.
using ReadJson = nlohmann::json;

namespace {

cloud::EncodableValue text(const QString& value) {
    return cloud::EncodableValue(value.toStdString());
}

// A draft's text value: a string as it is, a missing or null one gives the fallback; anything else is
// corruption.
bool readDraftText(const ReadJson& object, const char* key, QString& out) {
    const auto found = object.find(key);
    // A missing or null key leaves out untouched, so the caller's default survives: a draft with
    // no duration keeps "30".
    if (found == object.end() || found->is_null())
        return true;
    if (!found->is_string())
        return false;
    out = QString::fromStdString(found->get<std::string>());
    return true;
}

std::optional<ReadJson> parseObject(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    // Parsing with exceptions off marks bad JSON as discarded instead of throwing, so corrupt text
    // becomes nullopt; valid JSON that is an array or a number is refused too.
    ReadJson json = ReadJson::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

QString storedText(const cloud::EncodableMap& map, const char* key) {
    const auto found = map.find(cloud::EncodableValue(key));
    // Missing or null gives an empty text; any other kind throws, which aborts the whole form
    // fill.
    if (found == map.end() || found->second.isNull())
        return {};
    if (const auto* value = found->second.getIf<std::string>())
        return QString::fromStdString(*value);
    throw std::runtime_error(std::string(key) + " is not text");
}

QString storedDuration(const cloud::EncodableMap& map) {
    const auto found = map.find(cloud::EncodableValue("duration"));
    if (found == map.end() || found->second.isNull())
        return QString::number(kDefaultDurationDays);
    // A whole number within range (30.0 counts as 30); NaN, an infinity, a fraction or a number past
    // the range of counts cannot be read, and the copy fails as for a value of the wrong kind.
    if (const auto days = models::storedWholeNumber(found->second))
        return QString::number(*days);
    throw std::runtime_error("duration is not a whole number of days");
}

}  // namespace

qint64 durationDays(const QString& text) {
    // Any text that parseWholeNumber cannot read, blank included, counts as 30 days; "-5" stays
    // -5, so a caller must check durationProblem before saving.
    return parseWholeNumber(text).value_or(kDefaultDurationDays);
}

DurationProblem durationProblem(const QString& text) {
    // A readable number is only checked against the range 1 to kLongestPlanDays: "0" is TooShort,
    // "3650" None and "3651" TooLong.
    if (const auto days = parseWholeNumber(text)) {
        if (*days < 1)
            return DurationProblem::TooShort;
        return *days > kLongestPlanDays ? DurationProblem::TooLong : DurationProblem::None;
    }
    // Here the text was not readable as a number. Trimmed text that is still all digits with an
    // optional sign can only be too large for 64 bits, so the sign picks the side:
    // "-99999999999999999999" is TooShort, "99999999999999999999" is TooLong, and anything else,
    // such as "abc", is no number.
    const QString trimmed = text.trimmed();
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(trimmed).hasMatch())
        return DurationProblem::None;  // no number: the plan takes the default of 30 days
    return trimmed.startsWith(QLatin1Char('-')) ? DurationProblem::TooShort : DurationProblem::TooLong;
}

QString durationProblemText(DurationProblem problem) {
    switch (problem) {
        case DurationProblem::None:
            break;
        case DurationProblem::TooShort:
            return toolkit::tr(QStringLiteral("err_duration_min"));
        case DurationProblem::TooLong:
            return toolkit::tr(QStringLiteral("err_duration_max"),
                               {{QStringLiteral("max"), QString::number(kLongestPlanDays)}});
    }
    return {};
}

QDate planEndDate(const QDateTime& start, qint64 days) {
    // Counts calendar days from the start's date, so 30 days gives the day 30 days after the start
    // day, whatever the start's time of day.
    return start.date().addDays(days);
}

QString dietDraftKey(const QString& playerId) {
    return QStringLiteral("diet_draft_") + playerId;
}

QString supplementDraftKey(const QString& playerId) {
    return QStringLiteral("supp_draft_") + playerId;
}

QString encodeDietDraft(const QString& duration, const QString& notes, const QStringList& meals) {
    // Json is the ordered kind, so the keys are written in the order they are set here: duration,
    // notes, then the list.
    Json draft;
    draft["duration"] = duration.toStdString();
    draft["notes"] = notes.toStdString();
    Json list = Json::array();
    for (const QString& meal : meals)
        list.push_back(meal.toStdString());
    draft["meals"] = std::move(list);
    return QString::fromStdString(draft.dump());
}

QString encodeSupplementDraft(const QString& duration, const QString& notes,
                              const QList<models::SupplementItem>& items) {
    Json draft;
    draft["duration"] = duration.toStdString();
    draft["notes"] = notes.toStdString();
    Json list = Json::array();
    for (const models::SupplementItem& item : items) {
        Json entry;
        entry["name"] = item.name.toStdString();
        entry["dose"] = item.dose.toStdString();
        entry["timing"] = item.timing.toStdString();
        list.push_back(std::move(entry));
    }
    draft["items"] = std::move(list);
    return QString::fromStdString(draft.dump());
}

std::optional<DietDraft> decodeDietDraft(const QString& text) {
    const auto json = parseObject(text);
    if (!json)
        return std::nullopt;
    DietDraft draft;
    if (!readDraftText(*json, "duration", draft.duration) || !readDraftText(*json, "notes", draft.notes))
        return std::nullopt;
    const auto meals = json->find("meals");
    // A missing or null meals key leaves draft.meals empty, which tells the editor to keep its
    // rows; an empty array instead gives an empty list.
    if (meals != json->end() && !meals->is_null()) {
        if (!meals->is_array())
            return std::nullopt;
        QStringList list;
        for (const ReadJson& meal : *meals) {
            if (!meal.is_string())
                return std::nullopt;
            list.append(QString::fromStdString(meal.get<std::string>()));
        }
        draft.meals = list;
    }
    return draft;
}

std::optional<SupplementDraft> decodeSupplementDraft(const QString& text) {
    const auto json = parseObject(text);
    if (!json)
        return std::nullopt;
    SupplementDraft draft;
    if (!readDraftText(*json, "duration", draft.duration) || !readDraftText(*json, "notes", draft.notes))
        return std::nullopt;
    const auto items = json->find("items");
    if (items != json->end() && !items->is_null()) {
        if (!items->is_array())
            return std::nullopt;
        QList<models::SupplementItem> list;
        for (const ReadJson& entry : *items) {
            // Each item must be an object whose three texts are strings or absent; one bad item
            // rejects the whole draft.
            if (!entry.is_object())
                return std::nullopt;
            models::SupplementItem item;
            if (!readDraftText(entry, "name", item.name) || !readDraftText(entry, "dose", item.dose) ||
                !readDraftText(entry, "timing", item.timing))
                return std::nullopt;
            list.append(item);
        }
        draft.items = list;
    }
    return draft;
}

QStringList keptMeals(const QStringList& typed) {
    QStringList kept;
    for (const QString& meal : typed) {
        // Spaces around each meal are removed before saving: ["  eggs ", "  ", "rice"] keeps
        // ["eggs", "rice"].
        const QString trimmed = meal.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept;
}

QList<models::SupplementItem> namedItems(const QList<models::SupplementItem>& items) {
    QList<models::SupplementItem> named;
    for (const auto& item : items) {
        // The name is tested trimmed but the item is kept untrimmed, so an item named " x " is
        // saved with its spaces, and a dose with no name is dropped.
        if (!item.name.trimmed().isEmpty())
            named.append(item);
    }
    return named;
}

cloud::EncodableMap dietDocument(const QString& playerId, const QString& coachId, const QString& tenantId,
                                 const QDateTime& start, qint64 days, const QStringList& meals,
                                 const QString& notes) {
    cloud::EncodableList list;
    for (const QString& meal : meals)
        list.emplace_back(text(meal));
    // An index past the end gives an empty text, so fewer than three meals still write every
    // field.
    const auto at = [&](int i) { return i < meals.size() ? meals[i] : QString(); };
    // Meals from the fourth on are joined by blank lines: five meals a to e give breakfast a,
    // lunch b, dinner c and snacks "d\n\ne"; three or fewer give empty snacks.
    const QString snacks = meals.size() > 3 ? meals.mid(3).join(QStringLiteral("\n\n")) : QString();
    cloud::EncodableMap document;
    document.emplace("playerId", text(playerId));
    document.emplace("coachId", text(coachId));
    document.emplace("tenantId", text(tenantId));
    document.emplace("startDate", text(models::toIsoText(start)));
    document.emplace("duration", cloud::EncodableValue(static_cast<std::int64_t>(days)));
    document.emplace("meals", cloud::EncodableValue(std::move(list)));
    document.emplace("notes", text(notes));
    document.emplace("updatedAt", cloud::FieldValue::serverTimestamp());
    document.emplace("breakfast", text(at(0)));
    document.emplace("lunch", text(at(1)));
    document.emplace("dinner", text(at(2)));
    document.emplace("snacks", text(snacks));
    return document;
}

DietForm dietFormFrom(const cloud::EncodableMap& document) {
    DietForm form;
    const auto meals = document.find(cloud::EncodableValue("meals"));
    // A present meals list wins; the separate breakfast, lunch, dinner and snacks fields are read
    // only when meals is missing or null.
    if (meals != document.end() && !meals->second.isNull()) {
        const auto* list = meals->second.getIf<cloud::EncodableList>();
        if (list == nullptr)
            throw std::runtime_error("meals is not a list");
        for (const auto& meal : *list) {
            const auto* value = meal.getIf<std::string>();
            if (value == nullptr)
                throw std::runtime_error("a meal is not text");
            // Empty stored meals are skipped, and each kept one is cut by formText.
            if (!value->empty())
                form.meals.append(formText(QString::fromStdString(*value)));
        }
    } else {
        for (const char* key : {"breakfast", "lunch", "dinner", "snacks"}) {
            const QString meal = formText(storedText(document, key));
            if (!meal.isEmpty())
                form.meals.append(meal);
        }
    }
    if (form.meals.isEmpty())
        form.meals.append(QString());
    form.notes = formText(storedText(document, "notes"));
    form.duration = storedDuration(document);
    return form;
}

SupplementForm supplementFormFrom(const cloud::EncodableMap& document) {
    SupplementForm form;
    const auto items = document.find(cloud::EncodableValue("items"));
    if (items != document.end() && !items->second.isNull()) {
        const auto* list = items->second.getIf<cloud::EncodableList>();
        if (list == nullptr)
            throw std::runtime_error("items is not a list");
        for (const auto& entry : *list) {
            const auto* map = entry.getIf<cloud::EncodableMap>();
            if (map == nullptr)
                throw std::runtime_error("an item is not a map");
            // The item's fields are read by SupplementItem::fromMap, then each of its three texts
            // is cut by formText.
            models::SupplementItem item = models::SupplementItem::fromMap(*map);
            item.name = formText(item.name);
            item.dose = formText(item.dose);
            item.timing = formText(item.timing);
            form.items.append(item);
        }
    }
    if (form.items.isEmpty())
        form.items.append(models::SupplementItem{});
    form.notes = formText(storedText(document, "notes"));
    form.duration = storedDuration(document);
    return form;
}

bool readablePlanDays(qint64 days) {
    return days >= -models::kLargestStoredCount && days <= models::kLargestStoredCount;
}

QDateTime planEnd(const QDateTime& start, qint64 days) {
    if (!readablePlanDays(days))
        return {};
    // Adds whole 24-hour periods in seconds, so unlike planEndDate the end keeps the start's time
    // of day.
    return start.addSecs(days * 24 * 3600);
}

bool planIsActive(const QDateTime& start, qint64 days, const QDateTime& now) {
    // A 30-day plan shows as active until 31 days after its start.
    return now < planEnd(start, days).addSecs(24 * 3600);
}

QString historyPeriodText(const QDateTime& start, qint64 days, Qt::LayoutDirection direction) {
    // Each end is made display text by dateText, and periodBetween joins the two for the given
    // direction.
    return periodBetween(dateText(start.date()), dateText(planEnd(start, days).date()), direction);
}

namespace {

// The first `length` characters of `text`, never half of one.
QString leftWhole(const QString& text, int length) {
    if (text.size() <= length)
        return text;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

}  // namespace

QString shownStoredText(const QString& text) {
    return shortened(text, kShownTextLength);
}

QString formText(const QString& text) {
    return leftWhole(text, kLongestFormText);
}

QString isolatedStoredText(const QString& text) {
    return isolated(shownStoredText(text));
}

bool playerMatches(const QString& name, const QString& phone, const QString& search) {
    // An empty search matches every player; otherwise the name or the phone must contain it after
    // lower-casing, so "abc" finds "ABC".
    if (search.isEmpty())
        return true;
    return name.toLower().contains(search) || phone.toLower().contains(search);
}

QString saveFailureSentence(const std::exception& error, PlanKind kind) {
    // Quota and unknown-gym refusals are shown as refusalText gives them, without the save-failed
    // wrapping.
    if (dynamic_cast<const QuotaRefused*>(&error) || dynamic_cast<const GymUnknown*>(&error))
        return refusalText(error, kind);
    if (const auto* cloudError = dynamic_cast<const cloud::CloudError*>(&error)) {
        // A store not-found code is shown as the gym being missing.
        if (cloudError->code() == "not-found")
            return toolkit::tr(QStringLiteral("err_gym_missing"));
    }
    // Any other failure is wrapped in the save-failed sentence, with refusalText's wording as the
    // reason.
    return toolkit::tr(QStringLiteral("err_plan_save_failed"),
                       {{QStringLiteral("reason"), refusalText(error, kind)}});
}

}  // namespace torvel::nutrition
