#include "tests/platform/cloud/push/push_relay_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <chrono>

#include <nlohmann/json.hpp>

namespace platform::cloud::testing {

namespace {

QByteArray fromBase64Url(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text), QByteArray::Base64UrlEncoding);
}

// What is wrong with a token request, or "" when it is the signed request the relay must make.
std::string checkTokenRequest(const httplib::Request& request, EVP_PKEY* publicKey, const std::string& origin,
                              qint64 now) {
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
    EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, publicKey);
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
                                  {"aud", origin + "/token"},
                                  {"iat", now},
                                  {"exp", now + 3600}};
    if (claims != expected)
        return "unexpected claims " + claims.dump();
    return {};
}

}  // namespace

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

FakeMessagingService::FakeMessagingService(EVP_PKEY* publicKey)
    : m_publicKey(publicKey), m_server(std::make_unique<httplib::Server>()) {
    m_server->Post("/token", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        ++tokenRequests;
        const std::string problem = checkTokenRequest(request, m_publicKey, origin(), now);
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
    m_server->Post("/v1/projects/demo-project/messages:send", [this](const httplib::Request& request,
                                                                     httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        sent.push_back({request.get_header_value("Authorization"), request.get_header_value("Content-Type"),
                        request.body});
        const auto json = nlohmann::json::parse(request.body, nullptr, false);
        const bool stale = json.is_object() && json["message"].value("token", "") == kStaleDevice;
        if (refusedSends > 0) {
            --refusedSends;
            response.status = 401;
            return;
        }
        response.status = stale ? 404 : 200;
        response.set_content("{}", "application/json");
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() before the loop has started is lost and join() would wait forever: wait for the loop.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeMessagingService::~FakeMessagingService() {
    m_server->stop();
    m_thread.join();
}

std::string FakeMessagingService::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

EVP_PKEY* PushRelayTest::s_key = nullptr;

void PushRelayTest::SetUpTestSuite() {
    s_key = EVP_RSA_gen(2048);
}

void PushRelayTest::TearDownTestSuite() {
    EVP_PKEY_free(s_key);
    s_key = nullptr;
}

void PushRelayTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_NE(s_key, nullptr);
    writeCredential(credential(), 0600);
}

nlohmann::json PushRelayTest::credential() const {
    return {{"type", "service_account"},
            {"project_id", kProjectId},
            {"private_key", pemOf(s_key, true)},
            {"client_email", kClientEmail},
            {"token_uri", m_service.origin() + "/token"}};
}

void PushRelayTest::writeCredential(const std::string& content, mode_t mode) {
    const QByteArray path = credentialPath().toUtf8();
    ::unlink(path.constData());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    ::chmod(path.constData(), mode);
}

void PushRelayTest::writeCredential(const nlohmann::json& json, mode_t mode) {
    writeCredential(json.dump(), mode);
}

PushRelay PushRelayTest::relay(const std::string& base) const {
    return PushRelay(PushRelayConfig{
        credentialPath(), QString::fromStdString(base.empty() ? m_service.origin() : base),
        QString::fromLatin1(kProjectId), [service = &m_service] { return service->now.load(); }});
}

std::string PushRelayTest::codeOf(const std::function<void()>& action, std::string* message) {
    try {
        action();
    } catch (const PushError& error) {
        if (message)
            *message = error.what();
        return error.code();
    }
    return "no error";
}

}  // namespace platform::cloud::testing
