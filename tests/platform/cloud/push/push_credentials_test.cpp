// The service-account credential the relay reads: who may read the file, what a broken one reports (never
// quoting the key), and a credential the token endpoint refuses.

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "tests/platform/cloud/push/push_relay_fixture.h"

namespace platform::cloud::testing {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

TEST_F(PushRelayTest, RefusedCredentialSendsNothing) {
    auto impostor = credential();
    impostor["client_email"] = "someone-else@demo-project.iam.example";
    writeCredential(impostor, 0600);

    EXPECT_EQ(codeOf([&] { relay().send({{"device-a"}, kBody}); }), "unauthenticated");
    EXPECT_EQ(m_service.tokenRequests, 1);
    EXPECT_TRUE(m_service.sent.empty());
}

class CredentialModes : public PushRelayTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(CredentialModes, WiderThanOwnerOnlyAreRefused) {
    writeCredential(credential(), GetParam());
    std::string message;
    EXPECT_EQ(codeOf([&] { relay().send({{"device-a"}, kBody}); }, &message), "permission-denied");
    EXPECT_NE(message.find("must be readable by its owner only"), std::string::npos) << message;
    EXPECT_EQ(m_service.tokenRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(Permissions, CredentialModes, ::testing::Values(0644, 0640, 0604, 0660, 0700, 0666));

class OwnerOnlyModes : public PushRelayTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(OwnerOnlyModes, AreAccepted) {
    writeCredential(credential(), GetParam());
    EXPECT_EQ(relay().send({{"device-a"}, kBody}), QList<int>{200});
}

INSTANTIATE_TEST_SUITE_P(Permissions, OwnerOnlyModes, ::testing::Values(0600, 0400));

struct BrokenCredentialCase {
    const char* name;
    std::function<std::string(nlohmann::json)> content;  // from a good credential; "" means no file
    const char* code;
};

class BrokenCredentials : public PushRelayTest, public ::testing::WithParamInterface<BrokenCredentialCase> {};

TEST_P(BrokenCredentials, AreReportedWithoutQuotingTheKey) {
    const std::string content = GetParam().content(credential());
    if (content.empty())
        ::unlink(credentialPath().toUtf8().constData());
    else
        writeCredential(content, 0600);

    std::string message;
    EXPECT_EQ(codeOf([&] { relay().send({{"device-a"}, kBody}); }, &message), GetParam().code);
    EXPECT_NE(message.find("credential"), std::string::npos) << message;
    EXPECT_EQ(message.find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(m_service.tokenRequests, 0);
}

nlohmann::json without(nlohmann::json json, const char* field) {
    json.erase(field);
    return json;
}

INSTANTIATE_TEST_SUITE_P(
    Credentials, BrokenCredentials,
    ::testing::Values(
        BrokenCredentialCase{"Missing", [](auto) { return std::string(); }, "not-found"},
        BrokenCredentialCase{"NotJson", [](auto json) { return json.dump().substr(0, 80); },
                             "invalid-credential"},
        BrokenCredentialCase{"JsonArray", [](auto json) { return nlohmann::json::array({json}).dump(); },
                             "invalid-credential"},
        BrokenCredentialCase{"NoClientEmail", [](auto json) { return without(json, "client_email").dump(); },
                             "invalid-credential"},
        BrokenCredentialCase{"NoPrivateKey", [](auto json) { return without(json, "private_key").dump(); },
                             "invalid-credential"},
        BrokenCredentialCase{"NoTokenUri", [](auto json) { return without(json, "token_uri").dump(); },
                             "invalid-credential"},
        BrokenCredentialCase{"KeyNotPem",
                             [](auto json) {
                                 json["private_key"] =
                                     "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n";
                                 return json.dump();
                             },
                             "invalid-credential"},
        BrokenCredentialCase{"KeyNotRsa",
                             [](auto json) {
                                 KeyPtr ec(EVP_EC_gen("P-256"), EVP_PKEY_free);
                                 json["private_key"] = pemOf(ec.get(), true);
                                 return json.dump();
                             },
                             "invalid-credential"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::cloud::testing
