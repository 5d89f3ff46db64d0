#include "app/screens/admin/ad_form.h"

#include <algorithm>
#include <cmath>

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"
#include "app/models/iso_date.h"
#include "platform/toolkit/localization.h"

namespace torvel::ads {

namespace key = models::ad_keys;
using platform::engine::EncodableList;
using platform::engine::EncodableValue;

namespace {

// Seven days in seconds, 7 × 24 × 60 × 60 = 604800, the span `fresh` gives a new advertisement.
constexpr qint64 kVisibleSeconds = 7 * 24 * 60 * 60;

// An absent text is written as a default-constructed value, not as an empty text, so a cleared
// gym, branch or goal reads back as absent.
EncodableValue textOrNull(const std::optional<QString>& text) {
    return text ? EncodableValue(text->toStdString()) : EncodableValue();
}

// Minutes since midnight, with seconds dropped: 09:30:45 and 09:30:00 both give 570, so
// `addSendTime` treats them as the same send time.
int minutesOf(QTime time) {
    return time.hour() * 60 + time.minute();
}

QString numberText(double value) {
    // A whole real shows with one decimal, as the stored number reads back (0 shows as 0.0).
    if (std::floor(value) == value && std::abs(value) < 1e15)
        return QString::number(value, 'f', 1);
    // Fractions and very large values keep up to 15 significant digits, so 72.25 reads "72.25"
    // rather than being rounded to one decimal.
    return QString::number(value, 'g', 15);
}

}  // namespace

QStringList goalChoices() {
    return {QStringLiteral("تضخيم (Bulking)"), QStringLiteral("تنشيف (Cutting)"),
            QStringLiteral("لياقة (Fitness)"), QStringLiteral("علاج طبيعي")};
}

QString goalLabel(const QString& goal) {
    static const char* const kKeys[] = {"goal_bulking", "goal_cutting", "goal_fitness", "goal_physiotherapy"};
    // Stored goals are the fixed choices; spacing typed around them does not make them another goal.
    const int index = static_cast<int>(goalChoices().indexOf(goal.simplified()));
    // `simplified` trims the goal and collapses inner runs of spaces before the lookup. A goal
    // outside the fixed list is returned raw, unsimplified.
    return index < 0 ? goal : platform::toolkit::tr(QString::fromLatin1(kKeys[index]));
}

// Each part is zero-padded to two digits, so 9:05 gives "09:05".
QString formatTimeOfDay(QTime time) {
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// A missing part reads as 0 and out-of-range parts are clamped. "7" gives 07:00, "25:70" gives
// 23:59, "x:15" gives 00:15, and any seconds part is ignored.
QTime parseTimeOfDay(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    const int hour = std::clamp(parts.value(0).trimmed().toInt(), 0, 23);
    const int minute = std::clamp(parts.value(1).trimmed().toInt(), 0, 59);
    return QTime(hour, minute);
}

qint64 wholeNumberOr(const QString& text, qint64 fallback) {
    bool ok = false;
    // Blanks around the number are trimmed. An empty text, "25.5" or "12a" fails to parse, and the
    // caller's fallback is answered instead.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

double realNumberOr(const QString& text, double fallback) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // A parsed infinity or NaN also gives the fallback, so only finite weights reach the document.
    return ok && std::isfinite(value) ? value : fallback;
}

AdForm AdForm::fresh(const QDateTime& now) {
    AdForm form;
    form.startDate = now;
    form.endDate = now.addSecs(kVisibleSeconds);
    return form;
}

AdForm AdForm::of(const models::AdModel& ad) {
    AdForm form;
    form.title = ad.title;
    form.targetUrl = ad.targetUrl;
    form.notificationBody = ad.notificationBody.value_or(QString());
    form.priority = QString::number(ad.priority);
    form.minAge = QString::number(ad.minAge);
    form.maxAge = QString::number(ad.maxAge);
    // Weights go through `numberText`, so a stored 70 shows as "70.0" and 72.5 shows as "72.5".
    form.minWeight = numberText(ad.minWeight);
    form.maxWeight = numberText(ad.maxWeight);
    form.targetTenantId = ad.targetTenantId;
    form.targetBranch = ad.targetBranch;
    form.targetGoal = ad.targetGoal;
    form.startDate = ad.startDate;
    form.endDate = ad.endDate;
    form.sendNotification = ad.sendNotification;
    // Stored times pass through `addSendTime`, so duplicates in the stored list collapse and the
    // result comes out ascending.
    for (const QString& text : ad.notificationTimes)
        form.addSendTime(parseTimeOfDay(text));
    return form;
}

bool AdForm::addSendTime(QTime time) {
    const int minutes = minutesOf(time);
    // Duplicates are matched by minute only: adding 08:00:30 when 08:00 is listed answers false
    // and leaves the list unchanged.
    if (std::any_of(sendTimes.cbegin(), sendTimes.cend(),
                    [minutes](QTime t) { return minutesOf(t) == minutes; }))
        return false;
    // The stored time is rebuilt without seconds. The whole list is then re-sorted, so a time
    // added last can land anywhere in it.
    sendTimes.append(QTime(time.hour(), time.minute()));
    std::sort(sendTimes.begin(), sendTimes.end(),
              [](QTime a, QTime b) { return minutesOf(a) < minutesOf(b); });
    return true;
}

void AdForm::removeSendTime(int index) {
    // An out-of-range index is ignored rather than failing.
    if (index >= 0 && index < sendTimes.size())
        sendTimes.removeAt(index);
}

void AdForm::chooseGym(const std::optional<QString>& tenantId) {
    targetTenantId = tenantId;
    // The branch and its choices belonged to the previous gym, so both are dropped with the
    // switch.
    targetBranch.reset();
    branchChoices.clear();
}

cloud::EncodableMap AdForm::toDocument(const std::optional<models::AdModel>& editing, const QString& imageUrl,
                                       const QDateTime& now, bool notificationSent) const {
    EncodableList times;
    for (QTime time : sendTimes)
        times.emplace_back(formatTimeOfDay(time).toStdString());
    // Empty or unreadable fields fall back here: an empty title is written as "Ad", priority
    // defaults to 1, and ages and weights default to 0.
    cloud::EncodableMap document{
        {key::kTitle, (title.isEmpty() ? QStringLiteral("Ad") : title).toStdString()},
        {key::kImageUrl, imageUrl.toStdString()},
        {key::kTargetUrl, targetUrl.toStdString()},
        {key::kTargetTenantId, textOrNull(targetTenantId)},
        {key::kTargetBranch, textOrNull(targetBranch)},
        {key::kMinAge, EncodableValue(static_cast<std::int64_t>(wholeNumberOr(minAge, 0)))},
        {key::kMaxAge, EncodableValue(static_cast<std::int64_t>(wholeNumberOr(maxAge, 0)))},
        {key::kMinWeight, realNumberOr(minWeight, 0.0)},
        {key::kMaxWeight, realNumberOr(maxWeight, 0.0)},
        {key::kTargetGoal, textOrNull(targetGoal)},
        {key::kIsActive, editing ? editing->isActive : true},
        {key::kStartDate, models::toIsoText(startDate).toStdString()},
        {key::kEndDate, models::toIsoText(endDate).toStdString()},
        {key::kPriority, EncodableValue(static_cast<std::int64_t>(wholeNumberOr(priority, 1)))},
        {key::kSendNotification, sendNotification},
        {key::kNotificationTimes, std::move(times)},
        {key::kNotificationSent, notificationSent},
        {key::kNotificationBody, notificationBody.toStdString()},
    };
    if (!editing) {
        // These keys are added only after the map is built, so an edited document does not contain
        // them at all.
        document[EncodableValue(key::kCreatedAt)] = EncodableValue(models::toIsoText(now).toStdString());
        document[EncodableValue(key::kClicks)] = EncodableValue(std::int64_t{0});
        document[EncodableValue(key::kNotificationClicks)] = EncodableValue(std::int64_t{0});
    }
    return document;
}

}  // namespace torvel::ads
