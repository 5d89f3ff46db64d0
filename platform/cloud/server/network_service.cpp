/*
 * Builds each settings reply from the configured values, read and trimmed once at construction,
 * and fills in the super administrator's e-mail from the database on each call whose configuration
 * left it empty.
 */
#include "platform/cloud/server/network_service.h"

#include "platform/cloud/server/server_errors.h"

namespace platform::cloud::server {

namespace {

constexpr const char* kSuperAdminEmail = "superAdminEmail";

}  // namespace

// Built once on first use; the constructor and the reply both take their keys from this list.
const std::vector<std::string>& networkSettingKeys() {
    static const std::vector<std::string> keys = {kSuperAdminEmail,    "messaging.clickAction",
                                                  "supportPhone",      "webHost",
                                                  "webAppBaseAddress", "chat.clickToChatAddress"};
    return keys;
}

NetworkService::NetworkService(ConnectionPool& pool, const InstallationSettings& configuration)
    : m_pool(pool) {
    for (const std::string& key : networkSettingKeys())
        m_settings[key] = configuration.value(QString::fromStdString(key)).trimmed().toStdString();
}

grpc::Status NetworkService::Settings(grpc::ServerContext*, const ::torvel::rpc::Empty*,
                                      ::torvel::rpc::NetworkSettingsReply* reply) {
    // A copy, so the database's e-mail is never stored in the member and the query repeats on
    // every call.
    auto settings = m_settings;
    if (settings[kSuperAdminEmail].empty()) {
        try {
            auto row = m_pool.asServer([](PgConnection& connection) {
                return connection.exec("SELECT public.server_super_email()");
            });
            settings[kSuperAdminEmail] = std::string(row.text(0, 0));
        } catch (...) {
            // Any failure of the query ends the call with that error and no settings.
            return statusOfCurrentException();
        }
    }
    for (const auto& [key, value] : settings)
        (*reply->mutable_settings())[key] = value;
    return grpc::Status::OK;
}

}  // namespace platform::cloud::server
