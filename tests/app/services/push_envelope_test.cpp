// The push-message envelope, byte for byte: the receiving apps were written against this key order.

#include <gtest/gtest.h>

#include "app/models/ad_model.h"
#include "app/services/push_envelope.h"

namespace {

using namespace torvel::push;

// Builds the ad every envelope case uses. Only the notification body and the image vary, so the
// fixed id, title and target URL recur in each expected string.
torvel::models::AdModel ad(std::optional<QString> body, QString image) {
    torvel::models::AdModel model;
    model.id = "ad42";
    model.title = QStringLiteral("خصم الصيف");
    model.imageUrl = std::move(image);
    model.targetUrl = "https://gym.example/offer";
    model.notificationBody = std::move(body);
    return model;
}

// name becomes the generated test's name through the instantiation's lambda, so each must be
// unique and a valid identifier; expected is the exact JSON text.
struct EnvelopeCase {
    const char* name;
    QByteArray envelope;
    const char* expected;
};

// Each instance only compares the envelope already built when the case list was made.
class Envelope : public ::testing::TestWithParam<EnvelopeCase> {};

// The cases show where the kinds differ. An ad with no image still writes "image":"" in both
// notification objects, while an admin message with an empty image leaves out every image key,
// image_url in data included. An ad body that is missing or empty both fall back to
// default_ad_body.
TEST_P(Envelope, MatchesTheWireForm) {
    // Comparing as std::string checks every byte, so key order, the escaped quote and newline of
    // the admin body and the unescaped Arabic all count. The help request puts click_action before
    // type and alone adds sound, visibility and icon, so any reordering fails here.
    EXPECT_EQ(GetParam().envelope.toStdString(), std::string(GetParam().expected));
}

// Without a translator the translated texts read as their keys.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Envelope,
    ::testing::Values(
        EnvelopeCase{
            "AdWithPicture",
            adNotificationEnvelope(ad(QStringLiteral("كل الاشتراكات بنصف السعر"), "https://img/a.png"),
                                   "OPEN_APP"),
            R"({"message":{"notification":{"title":"خصم الصيف","body":"كل الاشتراكات بنصف السعر",)"
            R"("image":"https://img/a.png"},"data":{"type":"ad_notification","click_action":"OPEN_APP",)"
            R"("ad_id":"ad42","target_url":"https://gym.example/offer"},"android":{"priority":"HIGH",)"
            R"("notification":{"channel_id":"high_importance_channel","image":"https://img/a.png"}}}})"},
        EnvelopeCase{
            "AdWithoutPictureOrBody", adNotificationEnvelope(ad(std::nullopt, QString()), "OPEN_APP"),
            R"({"message":{"notification":{"title":"خصم الصيف","body":"default_ad_body","image":""},)"
            R"("data":{"type":"ad_notification","click_action":"OPEN_APP","ad_id":"ad42",)"
            R"("target_url":"https://gym.example/offer"},"android":{"priority":"HIGH",)"
            R"("notification":{"channel_id":"high_importance_channel","image":""}}}})"},
        EnvelopeCase{
            "AdWithEmptyBody", adNotificationEnvelope(ad(QString(), QString()), "OPEN_APP"),
            R"({"message":{"notification":{"title":"خصم الصيف","body":"default_ad_body","image":""},)"
            R"("data":{"type":"ad_notification","click_action":"OPEN_APP","ad_id":"ad42",)"
            R"("target_url":"https://gym.example/offer"},"android":{"priority":"HIGH",)"
            R"("notification":{"channel_id":"high_importance_channel","image":""}}}})"},
        EnvelopeCase{
            "AdminMessageWithPicture",
            adminMessageEnvelope("Iron Gym", "Hi \"Ali\"\nsee you", "https://img/m.jpg", "OPEN_APP"),
            R"({"message":{"notification":{"title":"Iron Gym","body":"Hi \"Ali\"\nsee you",)"
            R"("image":"https://img/m.jpg"},"data":{"type":"admin_message","click_action":"OPEN_APP",)"
            R"("image_url":"https://img/m.jpg"},"android":{"priority":"HIGH",)"
            R"("notification":{"channel_id":"high_importance_channel","image":"https://img/m.jpg"}}}})"},
        EnvelopeCase{
            "AdminMessageWithoutPicture",
            adminMessageEnvelope("Iron Gym", "Closed on Friday", "", "OPEN_APP"),
            R"({"message":{"notification":{"title":"Iron Gym","body":"Closed on Friday"},)"
            R"("data":{"type":"admin_message","click_action":"OPEN_APP"},"android":{"priority":"HIGH",)"
            R"("notification":{"channel_id":"high_importance_channel"}}}})"},
        EnvelopeCase{
            "HelpRequest", helpRequestEnvelope(QStringLiteral("علي"), "Deadlift", "OPEN_APP"),
            R"({"message":{"notification":{"title":"notification_help_title",)"
            R"("body":"علي notification_help_body Deadlift"},"data":{"click_action":"OPEN_APP",)"
            R"("type":"help_request","player_name":"علي","exercise":"Deadlift"},)"
            R"("android":{"priority":"HIGH","notification":{"channel_id":"high_importance_channel",)"
            R"("sound":"default","default_sound":true,"visibility":"public","icon":"@mipmap/launcher_icon"}}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each builder gets minimal arguments. None of the three bodies may contain a "token" key, and a
// failure prints the offending body.
TEST(EnvelopeToken, IsLeftToTheRelay) {
    for (const QByteArray& body :
         {adNotificationEnvelope(ad(std::nullopt, QString()), "X"), adminMessageEnvelope("G", "B", "", "X"),
          helpRequestEnvelope("P", "E", "X")})
        EXPECT_FALSE(body.contains("\"token\"")) << body.toStdString();
}

}  // namespace
