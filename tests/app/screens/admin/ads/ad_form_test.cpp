#include <gtest/gtest.h>

#include "app/screens/admin/ad_form.h"

using platform::engine::EncodableValue;
using torvel::ads::AdForm;

namespace {

const QDateTime kNow(QDate(2026, 3, 1), QTime(9, 30));

// An absent key returns a static null value, so a missing field compares equal to a default
// EncodableValue.
const EncodableValue& valueOf(const cloud::EncodableMap& document, const char* key) {
    static const EncodableValue missing;
    const auto found = document.find(EncodableValue(key));
    return found == document.end() ? missing : found->second;
}

struct TextCase {
    const char* field;
    const char* typed;
    EncodableValue stored;
};

class AdFormTexts : public ::testing::TestWithParam<TextCase> {};

// Every text is accepted and read with the document's defaults: nothing is trimmed away or refused.
TEST_P(AdFormTexts, AreStoredWithTheDocumentDefaults) {
    AdForm form = AdForm::fresh(kNow);
    const QString typed = QString::fromUtf8(GetParam().typed);
    const std::string field = GetParam().field;
    // Only these four fields are set from the table; the rest keep fresh's values.
    if (field == "title")
        form.title = typed;
    else if (field == "minAge")
        form.minAge = typed;
    else if (field == "maxWeight")
        form.maxWeight = typed;
    else if (field == "priority")
        form.priority = typed;
    const cloud::EncodableMap document = form.toDocument(std::nullopt, QStringLiteral("img"), kNow);
    EXPECT_EQ(valueOf(document, GetParam().field), GetParam().stored) << GetParam().typed;
}

// An empty title becomes "Ad" but spaces are kept. minAge reads " 18 " as 18 but "25.5" and "abc"
// as 0, so only whole numbers count. Weight is read as a double with 0.0 on failure, and an
// unreadable priority falls back to 1.
INSTANTIATE_TEST_SUITE_P(Table, AdFormTexts,
                         ::testing::Values(TextCase{"title", "", EncodableValue("Ad")},
                                           TextCase{"title", "   ", EncodableValue("   ")},
                                           TextCase{"minAge", "25.5", EncodableValue(std::int64_t{0})},
                                           TextCase{"minAge", " 18 ", EncodableValue(std::int64_t{18})},
                                           TextCase{"minAge", "abc", EncodableValue(std::int64_t{0})},
                                           TextCase{"maxWeight", "70.5", EncodableValue(70.5)},
                                           TextCase{"maxWeight", "heavy", EncodableValue(0.0)},
                                           TextCase{"priority", "x", EncodableValue(std::int64_t{1})},
                                           TextCase{"priority", "7", EncodableValue(std::int64_t{7})}));

TEST(AdFormSendTimes, StayAscendingWithoutRepeats) {
    AdForm form = AdForm::fresh(kNow);
    EXPECT_TRUE(form.addSendTime(QTime(18, 30)));
    EXPECT_TRUE(form.addSendTime(QTime(7, 5)));
    // Times are compared by hour and minute only, so 07:05:40 repeats 07:05 and is refused.
    EXPECT_FALSE(form.addSendTime(QTime(7, 5, 40)));  // same hour and minute
    const auto document = form.toDocument(std::nullopt, QStringLiteral("img"), kNow);
    // Stored as zero-padded hour and minute text in ascending order, though 18:30 was added first.
    EXPECT_EQ(valueOf(document, "notificationTimes"),
              EncodableValue(cloud::EncodableList{EncodableValue("07:05"), EncodableValue("18:30")}));
    form.removeSendTime(0);
    // After the first removal one time is left, so index 5 is past the end and the list stays as
    // it is.
    form.removeSendTime(5);
    EXPECT_EQ(form.sendTimes, QList<QTime>{QTime(18, 30)});
}

TEST(AdFormDocument, CreatingStartsCountersEditingLeavesThemToThePlayers) {
    AdForm form = AdForm::fresh(kNow);
    form.sendNotification = true;
    const auto created = form.toDocument(std::nullopt, QStringLiteral("img"), kNow);
    EXPECT_EQ(valueOf(created, "clicks"), EncodableValue(std::int64_t{0}));
    EXPECT_EQ(valueOf(created, "notificationClicks"), EncodableValue(std::int64_t{0}));
    EXPECT_EQ(valueOf(created, "isActive"), EncodableValue(true));
    // endDate is a week after kNow: 1 March at 09:30 gives 8 March at 09:30, written with
    // milliseconds.
    EXPECT_EQ(valueOf(created, "endDate"), EncodableValue("2026-03-08T09:30:00.000"));
    EXPECT_EQ(valueOf(created, "createdAt"), EncodableValue("2026-03-01T09:30:00.000"));
    // Sent only once a campaign has delivered.
    EXPECT_EQ(valueOf(created, "notificationSent"), EncodableValue(false));
    // With no gym chosen, targetTenantId is absent, which valueOf reads as null.
    EXPECT_TRUE(valueOf(created, "targetTenantId").isNull());

    torvel::models::AdModel stored;
    stored.id = QStringLiteral("ad1");
    stored.isActive = false;
    stored.createdAt = QDateTime(QDate(2025, 12, 1), QTime(8, 0));
    // Passing the stored model makes this an edit. The click counters are left out so the stored
    // counts stay, and isActive comes from the stored ad, false here, not the true a new ad gets.
    const auto edited = form.toDocument(stored, QStringLiteral("img"), kNow);
    EXPECT_FALSE(edited.count(EncodableValue("clicks")));
    EXPECT_FALSE(edited.count(EncodableValue("notificationClicks")));
    EXPECT_EQ(valueOf(edited, "isActive"), EncodableValue(false));
    // The stored creation text is never written again, so an edit cannot change its form.
    EXPECT_FALSE(edited.count(EncodableValue("createdAt")));
}

TEST(AdFormDocument, EditingFillsTheFormFromTheAdvertisement) {
    torvel::models::AdModel ad;
    ad.title = QStringLiteral("Summer");
    ad.priority = 4;
    ad.minAge = 18;
    ad.minWeight = 0.0;
    ad.maxWeight = 70.5;
    ad.targetTenantId = QStringLiteral("gym1");
    ad.sendNotification = true;
    // The times are given unsorted and one lacks a leading zero; of() parses both and returns them
    // in ascending order.
    ad.notificationTimes = {QStringLiteral("18:30"), QStringLiteral("7:05")};
    const AdForm form = AdForm::of(ad);
    EXPECT_EQ(form.priority, QStringLiteral("4"));
    EXPECT_EQ(form.minAge, QStringLiteral("18"));
    // A zero weight reads back as "0.0" rather than an empty field.
    EXPECT_EQ(form.minWeight, QStringLiteral("0.0"));
    EXPECT_EQ(form.maxWeight, QStringLiteral("70.5"));
    EXPECT_EQ(form.notificationBody, QString());
    EXPECT_EQ(form.sendTimes, (QList<QTime>{QTime(7, 5), QTime(18, 30)}));

    AdForm chosen = form;
    chosen.branchChoices = {QStringLiteral("North")};
    chosen.targetBranch = QStringLiteral("North");
    // Clearing the gym also clears the chosen branch and its choices, so no branch stays set for a
    // gym that is no longer chosen.
    chosen.chooseGym(std::nullopt);
    EXPECT_FALSE(chosen.targetTenantId.has_value());
    EXPECT_FALSE(chosen.targetBranch.has_value());
    EXPECT_TRUE(chosen.branchChoices.isEmpty());
}

}  // namespace
