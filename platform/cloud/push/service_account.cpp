/*
 * Loads the push relay's service-account credential and builds the signed token request that is
 * exchanged for an access token. loadServiceAccount checks the file's mode before reading it,
 * parses the JSON without exceptions, takes three required text fields and turns the PEM text into
 * an RSA key, wiping each in-memory copy of the key text once it is used. signedTokenRequest
 * base64url-encodes a fixed header and the claims, signs them with SHA-256 over the account's key
 * and appends the signature.
 */
#include "platform/cloud/push/service_account.h"

#include <sys/stat.h>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>
#include <QFile>

#include <nlohmann/json.hpp>

namespace platform::cloud {

namespace {

constexpr const char* kMessagingScope = "https://www.googleapis.com/auth/firebase.messaging";
constexpr qint64 kTokenLifetimeSeconds = 3600;

// URL-safe alphabet without padding: 3 bytes give 4 characters, 1 byte gives 2.
std::string base64Url(const unsigned char* data, size_t size) {
    const QByteArray encoded =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return encoded.toStdString();
}

std::string base64Url(const std::string& text) {
    return base64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// A missing field, a non-string or an empty string all raise "invalid-credential".
std::string requiredText(const nlohmann::json& json, const char* field, const std::string& described) {
    const auto it = json.find(field);
    if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throwPushError("invalid-credential", described + " lacks \"" + field + "\"");
    return it->get<std::string>();
}

}  // namespace

void EvpKeyFree::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

ServiceAccount loadServiceAccount(const QString& path) {
    const std::string described = "the credential file " + path.toStdString();
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0)
        throwPushError("not-found", described + " does not exist or cannot be reached");
    // Anyone who can read the key can send to every user: refuse it before reading a byte.
    if ((info.st_mode & 0777 & ~0600) != 0)
        throwPushError("permission-denied", described + " must be readable by its owner only (chmod 600)");

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throwPushError("permission-denied", described + " cannot be read");
    QByteArray content = file.readAll();
    // Parse errors are not passed on: their text may quote the key.
    nlohmann::json json = nlohmann::json::parse(content.constBegin(), content.constEnd(), nullptr, false);
    // Wiped before any check can throw, so a later failure leaves no copy of the raw file.
    OPENSSL_cleanse(content.data(), content.size());
    // A parse failure gives a non-object value, so broken JSON lands here too.
    if (!json.is_object())
        throwPushError("invalid-credential", described + " is not a JSON object");

    ServiceAccount account;
    account.clientEmail = requiredText(json, "client_email", described);
    account.tokenUri = requiredText(json, "token_uri", described);
    std::string pem = requiredText(json, "private_key", described);
    // The JSON still holds its own copy of the key text; pem is a separate copy, wiped after the
    // key is parsed.
    OPENSSL_cleanse(json["private_key"].get_ptr<std::string*>()->data(), pem.size());

    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    account.privateKey.reset(bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr);
    BIO_free(bio);
    OPENSSL_cleanse(pem.data(), pem.size());
    // A key of any other type is refused, since the request is signed as RS256.
    if (!account.privateKey || EVP_PKEY_get_base_id(account.privateKey.get()) != EVP_PKEY_RSA)
        throwPushError("invalid-credential", described + " does not hold a PEM RSA private key");
    return account;
}

std::string signedTokenRequest(const ServiceAccount& account, qint64 now) {
    // ordered_json keeps the keys in the order written. Example: now = 1000 gives exp = 4600.
    const nlohmann::ordered_json header{{"alg", "RS256"}, {"typ", "JWT"}};
    const nlohmann::ordered_json claims{{"iss", account.clientEmail},
                                        {"scope", kMessagingScope},
                                        {"aud", account.tokenUri},
                                        {"iat", now},
                                        {"exp", now + kTokenLifetimeSeconds}};
    const std::string signingInput = base64Url(header.dump()) + "." + base64Url(claims.dump());

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t size = 0;
    // The first EVP_DigestSign call has no output buffer and only sets size to the largest
    // possible signature.
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, account.privateKey.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size,
                       reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) != 1)
        throwPushError("internal-error", "cannot sign the token request");
    std::string signature(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) != 1)
        throwPushError("internal-error", "cannot sign the token request");
    // The second call may lower size, so only the first size bytes are encoded.
    return signingInput + "." + base64Url(reinterpret_cast<const unsigned char*>(signature.data()), size);
}

}  // namespace platform::cloud
