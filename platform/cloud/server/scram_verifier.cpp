/*
 * Checks a password against a PostgreSQL SCRAM-SHA-256 verifier by recomputing StoredKey. The
 * verifier string is split and its values bounded first, and the password is prepared as libpq
 * prepares it. PBKDF2, HMAC and SHA-256 then run in turn, and the result is compared with the
 * stored key. A malformed verifier, an out-of-range count or an OpenSSL failure answers false
 * rather than throwing. Each intermediate secret is wiped as soon as the next step has used it.
 */
#include "platform/cloud/server/scram_verifier.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <QByteArray>
#include <QString>

namespace platform::cloud::server {

namespace {

constexpr int kKeyLength = SHA256_DIGEST_LENGTH;
// Bounds the PBKDF2 work a verifier may demand, since the count comes from stored text and each
// iteration costs one HMAC.
constexpr int kMostIterations = 10'000'000;

// libpq runs SASLprep over a password that is valid UTF-8 before deriving the key: in practice Unicode
// NFKC, which leaves ASCII as it is. Spaces of other kinds count as a space and a few invisible characters
// as nothing, as SASLprep maps them.
QByteArray prepared(const std::string& password) {
    const QByteArray raw = QByteArray::fromStdString(password);
    const QString text = QString::fromUtf8(raw);
    // Round-tripping through QString tells whether the bytes are UTF-8: invalid sequences are
    // replaced when decoded, so re-encoding them differs from the input.
    if (text.toUtf8() != raw)
        return raw;  // not UTF-8: used as it is
    QString mapped;
    for (const QChar c : text) {
        if (c == QChar(0x00AD) || c == QChar(0x200B) || c == QChar(0x2060) || c == QChar(0xFEFF) ||
            c == QChar(0x034F) || c == QChar(0x180B) || c == QChar(0x180C) || c == QChar(0x180D) ||
            c == QChar(0x200C) || c == QChar(0x200D) || (c >= QChar(0xFE00) && c <= QChar(0xFE0F)))
            continue;
        // The test runs per UTF-16 unit, so characters outside the Basic Multilingual Plane arrive
        // as surrogate halves; these match neither the skip list nor the space category, and pass
        // unchanged.
        mapped.append(c != QChar(' ') && c.category() == QChar::Separator_Space ? QChar(' ') : c);
    }
    // NFKC runs after the mapping, so spaces are already unified and skipped characters gone
    // before composition.
    return mapped.normalized(QString::NormalizationForm_KC).toUtf8();
}

}  // namespace

bool scramPasswordMatches(const std::string& verifier, const std::string& password) {
    static const std::string kPrefix = "SCRAM-SHA-256$";
    // rfind at position 0 matches only a verifier that starts with the prefix.
    if (verifier.rfind(kPrefix, 0) != 0)
        return false;
    const std::string rest = verifier.substr(kPrefix.size());
    const auto colon = rest.find(':');
    const auto dollar = rest.find('$');
    // The key colon is searched from the dollar onward, so the colon after the iteration count is
    // not taken for it. In "<n>:<salt>$<stored>:<server>", colon ends the count, dollar ends the
    // salt and keysColon ends StoredKey; ServerKey is never read.
    const auto keysColon = rest.find(':', dollar == std::string::npos ? rest.size() : dollar);
    if (colon == std::string::npos || dollar == std::string::npos || keysColon == std::string::npos ||
        colon > dollar)
        return false;
    int iterations = 0;
    try {
        // std::stoi throws on text without a leading number or beyond the int range; either way
        // the verifier counts as malformed.
        iterations = std::stoi(rest.substr(0, colon));
    } catch (const std::exception&) {
        return false;
    }
    const QByteArray salt =
        QByteArray::fromBase64(QByteArray::fromStdString(rest.substr(colon + 1, dollar - colon - 1)));
    const QByteArray storedKey =
        QByteArray::fromBase64(QByteArray::fromStdString(rest.substr(dollar + 1, keysColon - dollar - 1)));
    // StoredKey must decode to exactly 32 bytes, the length that computed is compared over.
    if (iterations < 1 || iterations > kMostIterations || salt.isEmpty() || storedKey.size() != kKeyLength)
        return false;

    QByteArray secret = prepared(password);
    unsigned char salted[kKeyLength];
    const bool derived =
        PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kKeyLength, salted) == 1;
    // The prepared password is wiped whether or not derivation succeeded, before the early return.
    OPENSSL_cleanse(secret.data(), static_cast<std::size_t>(secret.size()));
    if (!derived)
        return false;
    static const char kClientKey[] = "Client Key";
    unsigned char clientKey[EVP_MAX_MD_SIZE];
    unsigned int clientKeyLength = 0;
    const bool keyed =
        HMAC(EVP_sha256(), salted, kKeyLength, reinterpret_cast<const unsigned char*>(kClientKey),
             sizeof kClientKey - 1, clientKey, &clientKeyLength) != nullptr;
    OPENSSL_cleanse(salted, sizeof salted);
    if (!keyed || clientKeyLength != kKeyLength)
        return false;
    unsigned char computed[kKeyLength];
    SHA256(clientKey, kKeyLength, computed);
    OPENSSL_cleanse(clientKey, sizeof clientKey);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how
    // much of the key matched.
    return CRYPTO_memcmp(computed, storedKey.constData(), kKeyLength) == 0;
}

}  // namespace platform::cloud::server
