#pragma once
// A loopback stand-in for the messaging service: it grants an access token for any signed request and
// answers each send with the status chosen for its device token (200 unless told otherwise). A fixture
// points the backend's relay at it with a freshly made credential. Compiled once, in its own library, for the
// test executables whose screens send pushes.

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/settings/installation_settings.h"

namespace httplib {
class Server;
}

class FakeMessaging {
  public:
    FakeMessaging();
    ~FakeMessaging();

    // Points the backend's relay at this service, with a freshly made credential written to `path`.
    void configure(platform::InstallationSettings& settings, const QString& path);

    std::string origin() const;
    void answer(const std::string& token, int status);
    // Each send is answered this much later, as a distant service would.
    void delay(std::chrono::milliseconds each);
    int tokenRequests();
    std::vector<nlohmann::json> bodies();

  private:
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, int> m_statuses;
    std::vector<nlohmann::json> m_bodies;
    int m_tokenRequests = 0;
    std::chrono::milliseconds m_delay{0};
};
