/*
 * Sends push messages to an HTTP messaging service with an OAuth access token obtained by posting
 * a request signed with a service account. send checks the body, the send address and the
 * credential before any network use, takes a cached or fresh token from accessToken, posts the
 * body once per device token and returns each HTTP status in order. The held token sits behind its
 * own mutex, keyed by the account's email and token address, and is wiped with OPENSSL_cleanse
 * when replaced or dropped after a 401.
 */
#include "platform/cloud/push/push_relay.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <QDateTime>

#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/cloud/push/service_account.h"

namespace platform::cloud {

namespace {

constexpr time_t kConnectTimeoutSeconds = 10;
constexpr time_t kReadTimeoutSeconds = 30;
// A token whose grant names no lifetime is taken to last as long as its signed request asked for.
constexpr qint64 kDefaultTokenLifetimeSeconds = 3600;
// A held token is replaced this long before it expires, so that no message goes out with one about to lapse.
constexpr qint64 kRenewBeforeExpirySeconds = 300;

// "https://host:port/some/path" → {"https://host:port", "/some/path"}.
struct SplitAddress {
    std::string origin;
    std::string path;
};

SplitAddress splitAddress(const std::string& address, const char* what) {
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos ||
        (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0))
        throwPushError("invalid-argument", std::string("the ") + what + " is not an http(s) address");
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
    // Parsing with exceptions off yields a discarded value on malformed JSON, which fails
    // is_object, so bad JSON also becomes invalid-argument; ordered_json keeps the caller's key
    // order when the body is dumped again.
    auto json = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!json.is_object() || !json.contains("message") || !json["message"].is_object())
        throwPushError("invalid-argument", "the message body must be a JSON object holding a \"message\" object");
    return json;
}

struct GrantedToken {
    std::string token;
    qint64 lifetimeSeconds = kDefaultTokenLifetimeSeconds;
};

GrantedToken grantAccessToken(const ServiceAccount& account, qint64 now) {
    const SplitAddress tokenAddress = splitAddress(account.tokenUri, "credential's token_uri");
    std::string form = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=" +
                       signedTokenRequest(account, now);
    auto client = clientFor(tokenAddress.origin);
    const auto response = client.Post(tokenAddress.path, form, "application/x-www-form-urlencoded");
    // Wiped as soon as the post returns, before any check below can throw.
    OPENSSL_cleanse(form.data(), form.size());
    if (!response)
        throwPushError("network-request-failed", "the token endpoint cannot be reached");
    if (response->status != 200)
        throwPushError("unauthenticated",
             "the token endpoint refused the credential (HTTP " + std::to_string(response->status) + ")");
    const auto json = nlohmann::json::parse(response->body, nullptr, false);
    const auto token = json.is_object() ? json.find("access_token") : json.end();
    if (token == json.end() || !token->is_string() || token->get_ref<const std::string&>().empty())
        throwPushError("unauthenticated", "the token endpoint answered without an access token");
    GrantedToken granted{token->get<std::string>()};
    const auto lifetime = json.find("expires_in");
    // A missing, non-integer or non-positive expires_in keeps the 3600-second default.
    if (lifetime != json.end() && lifetime->is_number_integer() && lifetime->get<qint64>() > 0)
        granted.lifetimeSeconds = lifetime->get<qint64>();
    return granted;
}

}  // namespace

// The access token in hand: whom it was granted to (the credential's account at its token endpoint) and
// until when.
struct PushRelay::HeldToken {
    std::mutex mutex;
    std::string grantee;
    std::string token;
    qint64 expiresAt = 0;  // seconds since the epoch

    void clear() {
        OPENSSL_cleanse(token.data(), token.size());
        token.clear();
        grantee.clear();
        expiresAt = 0;
    }
};

PushRelay::PushRelay(PushRelayConfig config)
    : m_config(std::move(config)), m_held(std::make_shared<HeldToken>()) {}

std::string PushRelay::accessToken(const ServiceAccount& account, qint64 now) const {
    std::lock_guard lock(m_held->mutex);
    const std::string grantee = account.clientEmail + '\n' + account.tokenUri;
    // Example: a token granted at 1000 with lifetime 3600 expires at 4600 and is replaced by the
    // first call at 4300 or later; a different email or token address also forces a new grant.
    if (m_held->token.empty() || m_held->grantee != grantee ||
        now >= m_held->expiresAt - kRenewBeforeExpirySeconds) {
        // Granted before the old token is cleared, so a failed grant throws and leaves the held
        // token as it was; the lock is held across the request, so concurrent callers wait for one
        // grant.
        GrantedToken granted = grantAccessToken(account, now);
        m_held->clear();
        m_held->grantee = grantee;
        m_held->token = std::move(granted.token);
        m_held->expiresAt = now + granted.lifetimeSeconds;
    }
    return m_held->token;
}

void PushRelay::forgetToken(const std::string& token) const {
    std::lock_guard lock(m_held->mutex);
    // Only the same token is dropped, so one that another call has already replaced is kept.
    if (m_held->token == token)
        m_held->clear();
}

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
    // No tokens returns no statuses, after the local checks but before any access token is
    // requested.
    if (operation.tokens.isEmpty())
        return {};

    const qint64 now = m_config.now ? m_config.now() : QDateTime::currentSecsSinceEpoch();
    std::string bearer = accessToken(account, now);
    const httplib::Headers headers{{"Authorization", "Bearer " + bearer}};

    auto client = clientFor(sendTo.origin);
    QList<int> statuses;
    statuses.reserve(operation.tokens.size());
    for (const QString& token : operation.tokens) {
        // One body object is reused; each pass overwrites message.token before dumping.
        body["message"]["token"] = token.toStdString();
        const auto response = client.Post(sendTo.path, headers, body.dump(), "application/json");
        // 0 stands for no response at all, as PushOutcome's statuses expect.
        statuses.append(response ? response->status : 0);
    }
    // A token the service no longer takes (revoked, or its account's key was replaced) is not used again.
    if (statuses.contains(401))
        forgetToken(bearer);
    OPENSSL_cleanse(bearer.data(), bearer.size());
    return statuses;
}

}  // namespace platform::cloud
