#include "platform/cloud/push/push_relay.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <QDateTime>

#include <nlohmann/json.hpp>

#include "platform/cloud/push/service_account.h"

namespace platform::cloud {

namespace {

constexpr time_t kConnectTimeoutSeconds = 10;
constexpr time_t kReadTimeoutSeconds = 30;

[[noreturn]] void fail(const char* code, const std::string& message) {
    throw PushError(code, message);
}

// "https://host:port/some/path" → {"https://host:port", "/some/path"}.
struct SplitAddress {
    std::string origin;
    std::string path;
};

SplitAddress splitAddress(const std::string& address, const char* what) {
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos ||
        (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0))
        fail("invalid-argument", std::string("the ") + what + " is not an http(s) address");
    const auto pathStart = address.find('/', schemeEnd + 3);
    if (pathStart == std::string::npos)
        return {address, "/"};
    return {address.substr(0, pathStart), address.substr(pathStart)};
}

httplib::Client clientFor(const std::string& origin) {
    httplib::Client client(origin);
    client.set_connection_timeout(kConnectTimeoutSeconds);
    client.set_read_timeout(kReadTimeoutSeconds);
    client.set_write_timeout(kReadTimeoutSeconds);
    return client;
}

nlohmann::ordered_json parsedBody(const QByteArray& body) {
    auto json = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!json.is_object() || !json.contains("message") || !json["message"].is_object())
        fail("invalid-argument", "the message body must be a JSON object holding a \"message\" object");
    return json;
}

std::string accessTokenFor(const ServiceAccount& account, qint64 now) {
    const SplitAddress tokenAddress = splitAddress(account.tokenUri, "credential's token_uri");
    std::string form = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=" +
                       signedTokenRequest(account, now);
    auto client = clientFor(tokenAddress.origin);
    const auto response = client.Post(tokenAddress.path, form, "application/x-www-form-urlencoded");
    OPENSSL_cleanse(form.data(), form.size());
    if (!response)
        fail("network-request-failed", "the token endpoint cannot be reached");
    if (response->status != 200)
        fail("unauthenticated",
             "the token endpoint refused the credential (HTTP " + std::to_string(response->status) + ")");
    const auto json = nlohmann::json::parse(response->body, nullptr, false);
    const auto token = json.is_object() ? json.find("access_token") : json.end();
    if (token == json.end() || !token->is_string() || token->get_ref<const std::string&>().empty())
        fail("unauthenticated", "the token endpoint answered without an access token");
    return token->get<std::string>();
}

}  // namespace

PushRelay::PushRelay(PushRelayConfig config) : m_config(std::move(config)) {}

QString PushRelay::sendAddress() const {
    QString base = m_config.messagingBaseAddress;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/v1/projects/") + m_config.projectId + QStringLiteral("/messages:send");
}

QList<int> PushRelay::send(const SendOperation& operation) const {
    // Everything that can be checked locally is checked before the key is used.
    nlohmann::ordered_json body = parsedBody(operation.body);
    const SplitAddress sendTo = splitAddress(sendAddress().toStdString(), "messaging base address");
    const ServiceAccount account = loadServiceAccount(m_config.credentialPath);
    if (operation.tokens.isEmpty())
        return {};

    const qint64 now = m_config.now ? m_config.now() : QDateTime::currentSecsSinceEpoch();
    const httplib::Headers headers{{"Authorization", "Bearer " + accessTokenFor(account, now)}};

    auto client = clientFor(sendTo.origin);
    QList<int> statuses;
    statuses.reserve(operation.tokens.size());
    for (const QString& token : operation.tokens) {
        body["message"]["token"] = token.toStdString();
        const auto response = client.Post(sendTo.path, headers, body.dump(), "application/json");
        statuses.append(response ? response->status : 0);
    }
    return statuses;
}

}  // namespace platform::cloud
