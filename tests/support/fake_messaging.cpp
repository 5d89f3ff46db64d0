/*
 * Runs an HTTP server on a free loopback port in its own thread, with handlers for token grants
 * and message sends. The handlers share a count, the recorded bodies and the statuses per token
 * under one mutex, so tests can change the answers and read the records while requests arrive.
 */
#include "tests/support/fake_messaging.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QFile>

#include <chrono>

FakeMessaging::FakeMessaging() : m_server(std::make_unique<httplib::Server>()) {
    m_server->Post("/token", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        // Counts grants, so a test can see how often the relay asked for a token.
        ++m_tokenRequests;
        response.set_content(R"({"access_token":"fake-access","token_type":"Bearer","expires_in":3599})",
                             "application/json");
    });
    m_server->Post("/v1/projects/fake-project/messages:send",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       std::chrono::milliseconds delay;
                       {
                           std::lock_guard lock(m_mutex);
                           delay = m_delay;
                       }
                       // The delay is read under the lock but slept without it, so tests and other
                       // requests are not held up meanwhile.
                       std::this_thread::sleep_for(delay);
                       std::lock_guard lock(m_mutex);
                       // Parsed without exceptions: a malformed body is recorded as a discarded
                       // value with token "", which is answered 200 unless "" was given a status.
                       const auto body = nlohmann::json::parse(request.body, nullptr, false);
                       const std::string token = body.is_object() ? body["message"].value("token", "") : "";
                       m_bodies.push_back(body);
                       const auto status = m_statuses.find(token);
                       response.status = status == m_statuses.end() ? 200 : status->second;
                       response.set_content("{}", "application/json");
                   });
    // bind_to_any_port picks a free port; listening runs on m_thread, and the constructor waits
    // until the server is running, so origin() can be used as soon as it returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeMessaging::~FakeMessaging() {
    // stop() ends listen_after_bind, which lets the join return.
    m_server->stop();
    m_thread.join();
}

// Points the backend's relay at this service, with a freshly made credential written to `path`.
void FakeMessaging::configure(platform::InstallationSettings& settings, const QString& path) {
    // A fresh 2048-bit RSA key on each call, written as PEM into a memory BIO.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's memory, so the PEM is copied into the credential before
    // BIO_free.
    const nlohmann::json credential{{"type", "service_account"},
                                    {"project_id", "fake-project"},
                                    {"private_key", std::string(data, size)},
                                    {"client_email", "relay@fake-project.example"},
                                    {"token_uri", origin() + "/token"}};
    BIO_free(bio);
    EVP_PKEY_free(key);
    QFile file(path);
    // ASSERT_TRUE returns from this function on failure, leaving the settings unchanged.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Owner-only read and write, as the file holds a private key.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::fromStdString(credential.dump()));
    file.close();
    settings.setValue("messaging.baseAddress", QString::fromStdString(origin()));
    settings.setValue("messaging.projectId", "fake-project");
    settings.setValue("messaging.credentialPath", path);
}

std::string FakeMessaging::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void FakeMessaging::delay(std::chrono::milliseconds each) {
    std::lock_guard lock(m_mutex);
    m_delay = each;
}

void FakeMessaging::answer(const std::string& token, int status) {
    std::lock_guard lock(m_mutex);
    m_statuses[token] = status;
}

int FakeMessaging::tokenRequests() {
    std::lock_guard lock(m_mutex);
    return m_tokenRequests;
}

std::vector<nlohmann::json> FakeMessaging::bodies() {
    std::lock_guard lock(m_mutex);
    return m_bodies;
}
