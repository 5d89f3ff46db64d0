#pragma once
// The relay's peers on one loopback server (the token endpoint and the messaging service) and a fixture that
// writes the service-account credential the relay reads. Compiled once in push_relay_fixture.cpp for all the
// push test files.

#include <gtest/gtest.h>

#include <openssl/types.h>
#include <sys/types.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/cloud/push/push_relay.h"

namespace httplib {
class Server;
}

namespace platform::cloud::testing {

inline constexpr qint64 kNow = 1765700000;
inline constexpr const char* kClientEmail = "relay@demo-project.iam.example";
inline constexpr const char* kAccessToken = "test-access-token";
inline constexpr const char* kProjectId = "demo-project";
inline constexpr const char* kStaleDevice = "stale-device";

inline const QByteArray kBody =
    R"({"message":{"notification":{"title":"New program","body":"Ready"},"data":{"programId":"p1"},)"
    R"("android":{"priority":"high"}}})";

// The key in PEM form, private or public part.
std::string pemOf(EVP_PKEY* key, bool privatePart);

// The token endpoint and the messaging service, on one loopback server. Handlers run on the server's thread
// and only record what they saw; the test checks it afterwards. The token endpoint checks the signed request
// against `publicKey` and the expected claims (issued at `now`, which is also the relay's clock) and grants
// kAccessToken for 3599 seconds; sends to kStaleDevice answer 404, and the next `refusedSends` sends 401, as
// for a token the service no longer takes.
class FakeMessagingService {
  public:
    explicit FakeMessagingService(EVP_PKEY* publicKey);
    ~FakeMessagingService();

    std::string origin() const;

    struct Sent {
        std::string authorization;
        std::string contentType;
        std::string body;
    };
    std::atomic<qint64> now{kNow};
    std::atomic<int> refusedSends{0};
    int tokenRequests = 0;
    std::vector<std::string> problems;
    std::vector<Sent> sent;

  private:
    EVP_PKEY* m_publicKey;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
};

class PushRelayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    void SetUp() override;

    // A good credential for the fake service.
    nlohmann::json credential() const;

    QString credentialPath() const { return m_dir.filePath(QStringLiteral("service-account.json")); }

    // Written the way a secret must be: created with the wanted mode, never readable by others in between.
    void writeCredential(const std::string& content, mode_t mode);
    void writeCredential(const nlohmann::json& json, mode_t mode);

    PushRelay relay(const std::string& base = {}) const;

    // The code of the PushError `action` throws, or "no error".
    static std::string codeOf(const std::function<void()>& action, std::string* message = nullptr);

    static EVP_PKEY* s_key;
    QTemporaryDir m_dir;
    FakeMessagingService m_service{s_key};
};

}  // namespace platform::cloud::testing
