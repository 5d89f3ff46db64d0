#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/cloud/push/push_relay.h"

using platform::cloud::PushError;
using platform::cloud::PushRelay;
using platform::cloud::PushRelayConfig;
using platform::cloud::SendOperation;

namespace {

constexpr qint64 kNow = 1765700000;
constexpr const char* kClientEmail = "relay@demo-project.iam.example";
constexpr const char* kAccessToken = "test-access-token";
constexpr const char* kProjectId = "demo-project";
constexpr const char* kStaleDevice = "stale-device";

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::string pemOf(EVP_PKEY* key, bool privatePart) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (privatePart)
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    else
        PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, size);
    BIO_free(bio);
    return pem;
}

QByteArray fromBase64Url(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text), QByteArray::Base64UrlEncoding);
}

// The token endpoint and the messaging service, on one loopback server. Handlers run on the server's thread
// and only record what they saw; the test checks it afterwards.
class FakeMessagingService {
  public:
    explicit FakeMessagingService(EVP_PKEY* publicKey) : m_publicKey(publicKey) {
        m_server.Post("/token", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            ++tokenRequests;
            const std::string problem = checkTokenRequest(request);
            if (!problem.empty()) {
                problems.push_back(problem);
                response.status = 401;
                return;
            }
            response.set_content(
                nlohmann::json{{"access_token", kAccessToken}, {"token_type", "Bearer"}, {"expires_in", 3599}}
                    .dump(),
                "application/json");
        });
        m_server.Post("/v1/projects/demo-project/messages:send", [this](const httplib::Request& request,
                                                                        httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            sent.push_back({request.get_header_value("Authorization"),
                            request.get_header_value("Content-Type"), request.body});
            const auto json = nlohmann::json::parse(request.body, nullptr, false);
            const bool stale = json.is_object() && json["message"].value("token", "") == kStaleDevice;
            response.status = stale ? 404 : 200;
            response.set_content("{}", "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() before the loop has started is lost and join() would wait forever: wait for the loop.
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeMessagingService() {
        m_server.stop();
        m_thread.join();
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    struct Sent {
        std::string authorization;
        std::string contentType;
        std::string body;
    };
    int tokenRequests = 0;
    std::vector<std::string> problems;
    std::vector<Sent> sent;

  private:
    std::string checkTokenRequest(const httplib::Request& request) const {
        if (request.get_header_value("Content-Type") != "application/x-www-form-urlencoded")
            return "the token request is not form-encoded";
        if (request.get_param_value("grant_type") != "urn:ietf:params:oauth:grant-type:jwt-bearer")
            return "wrong grant_type";
        const std::string jwt = request.get_param_value("assertion");
        const auto firstDot = jwt.find('.');
        const auto secondDot = jwt.find('.', firstDot + 1);
        if (firstDot == std::string::npos || secondDot == std::string::npos)
            return "the assertion is not a JWT";
        const std::string signingInput = jwt.substr(0, secondDot);
        const QByteArray signature = fromBase64Url(jwt.substr(secondDot + 1));

        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, m_publicKey);
        if (EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                             signature.size(), reinterpret_cast<const unsigned char*>(signingInput.data()),
                             signingInput.size()) != 1)
            return "the signature does not verify with the credential's public key";

        const auto header =
            nlohmann::json::parse(fromBase64Url(jwt.substr(0, firstDot)).toStdString(), nullptr, false);
        if (header != nlohmann::json{{"alg", "RS256"}, {"typ", "JWT"}})
            return "unexpected header " + header.dump();
        const auto claims = nlohmann::json::parse(
            fromBase64Url(jwt.substr(firstDot + 1, secondDot - firstDot - 1)).toStdString(), nullptr, false);
        const nlohmann::json expected{{"iss", kClientEmail},
                                      {"scope", "https://www.googleapis.com/auth/firebase.messaging"},
                                      {"aud", origin() + "/token"},
                                      {"iat", kNow},
                                      {"exp", kNow + 3600}};
        if (claims != expected)
            return "unexpected claims " + claims.dump();
        return {};
    }

    EVP_PKEY* m_publicKey;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
};

class PushRelayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_key = EVP_RSA_gen(2048); }
    static void TearDownTestSuite() { EVP_PKEY_free(s_key); }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_NE(s_key, nullptr);
        writeCredential(credential(), 0600);
    }

    nlohmann::json credential() const {
        return {{"type", "service_account"},
                {"project_id", kProjectId},
                {"private_key", pemOf(s_key, true)},
                {"client_email", kClientEmail},
                {"token_uri", m_service.origin() + "/token"}};
    }

    QString credentialPath() const { return m_dir.filePath(QStringLiteral("service-account.json")); }

    // Written the way a secret must be: created with the wanted mode, never readable by others in between.
    void writeCredential(const std::string& content, mode_t mode) {
        const QByteArray path = credentialPath().toUtf8();
        ::unlink(path.constData());
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
        ::chmod(path.constData(), mode);
    }
    void writeCredential(const nlohmann::json& json, mode_t mode) { writeCredential(json.dump(), mode); }

    PushRelay relay(const std::string& base = {}) const {
        return PushRelay(PushRelayConfig{
            credentialPath(), QString::fromStdString(base.empty() ? m_service.origin() : base),
            QString::fromLatin1(kProjectId), [] { return kNow; }});
    }

    static std::string codeOf(const std::function<void()>& action, std::string* message = nullptr) {
        try {
            action();
        } catch (const PushError& error) {
            if (message)
                *message = error.what();
            return error.code();
        }
        return "no error";
    }

    static inline EVP_PKEY* s_key = nullptr;
    QTemporaryDir m_dir;
    FakeMessagingService m_service{s_key};
};

const QByteArray kBody =
    R"({"message":{"notification":{"title":"New program","body":"Ready"},"data":{"programId":"p1"},)"
    R"("android":{"priority":"high"}}})";

std::string expectedBodyFor(const std::string& token) {
    return R"({"message":{"notification":{"title":"New program","body":"Ready"},"data":{"programId":"p1"},)"
           R"("android":{"priority":"high"},"token":")" +
           token + R"("}})";
}

TEST_F(PushRelayTest, SendsEveryRecipientWithOneAccessToken) {
    const QList<int> statuses = relay().send({{"device-a", kStaleDevice, "device-b"}, kBody});

    EXPECT_EQ(statuses, (QList<int>{200, 404, 200}));
    EXPECT_TRUE(m_service.problems.empty()) << m_service.problems.front();
    EXPECT_EQ(m_service.tokenRequests, 1);
    ASSERT_EQ(m_service.sent.size(), 3u);
    const char* devices[] = {"device-a", kStaleDevice, "device-b"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_service.sent[i].authorization, std::string("Bearer ") + kAccessToken);
        EXPECT_EQ(m_service.sent[i].contentType, "application/json");
        // The app's key order is kept and the token comes last.
        EXPECT_EQ(m_service.sent[i].body, expectedBodyFor(devices[i]));
    }
}

TEST_F(PushRelayTest, EachOperationFetchesItsOwnAccessToken) {
    const PushRelay pushRelay = relay();
    pushRelay.send({{"device-a", "device-b"}, kBody});
    pushRelay.send({{"device-c"}, kBody});
    EXPECT_EQ(m_service.tokenRequests, 2);
    EXPECT_EQ(m_service.sent.size(), 3u);
}

TEST_F(PushRelayTest, NoRecipientsMeansNoRequest) {
    EXPECT_TRUE(relay().send({{}, kBody}).isEmpty());
    EXPECT_EQ(m_service.tokenRequests, 0);
}

TEST_F(PushRelayTest, UnreachableMessagingServiceAnswersZero) {
    // A port that was free a moment ago and has nothing listening on it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);

    const auto statuses = relay("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)))
                              .send({{"device-a", "device-b"}, kBody});
    EXPECT_EQ(statuses, (QList<int>{0, 0}));
}

TEST_F(PushRelayTest, RefusedCredentialSendsNothing) {
    auto impostor = credential();
    impostor["client_email"] = "someone-else@demo-project.iam.example";
    writeCredential(impostor, 0600);

    EXPECT_EQ(codeOf([&] { relay().send({{"device-a"}, kBody}); }), "unauthenticated");
    EXPECT_EQ(m_service.tokenRequests, 1);
    EXPECT_TRUE(m_service.sent.empty());
}

// --- credential files
// ---------------------------------------------------------------------------------------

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

// --- message bodies
// -----------------------------------------------------------------------------------------

class BadBodies : public PushRelayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadBodies, AreRefusedBeforeAnyRequest) {
    EXPECT_EQ(codeOf([&] { relay().send({{"device-a"}, QByteArray(GetParam())}); }), "invalid-argument");
    EXPECT_EQ(m_service.tokenRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(Bodies, BadBodies,
                         ::testing::Values("", "not json", "[]", R"({"data":{}})", R"({"message":"text"})",
                                           R"({"message":{"title":"cut)"));

}  // namespace
