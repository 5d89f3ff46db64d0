#include "bench/shared_load/server_seed.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <stdexcept>
#include <vector>

#include "platform/cloud/shared/jsonb_codec.h"

namespace loadbench {

using namespace platform::cloud;

std::string userRole(const std::string& database, const std::string& email) {
    QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(email), QCryptographicHash::Sha256);
    return database + "_u_" + digest.toHex().left(40).toStdString();
}

std::string makeAccount(PgConnection& superuser, const std::string& database, const std::string& email,
                        const std::string& password, const std::string& kind, const std::string& tenant,
                        const std::string& uid) {
    const std::string role = userRole(database, email);
    superuser.exec("SELECT public.account_make($1, $2, $3, $4, $5, NULL)",
                   {email, role, superuser.scramVerifier(password, role), kind,
                    tenant.empty() ? PgParam() : PgParam(tenant)});
    superuser.exec("UPDATE public.app_users SET uid = $2 WHERE role_name = $1", {role, uid});
    return role;
}

std::int64_t seedBoth(Network& network, PgConnection& superuser, DocumentStore& embedded) {
    std::string rows = "[";
    std::vector<Write> local;
    auto flush = [&] {
        if (rows.size() > 1) {
            rows += "]";
            superuser.exec(
                "INSERT INTO docs(path, parent, collection_id, id, data, create_time, update_time, rev) "
                "SELECT x.path, x.parent, x.collection_id, x.id, x.data, now(), now(), 0 "
                "FROM jsonb_to_recordset($1::jsonb) AS x(path text, parent text, collection_id text, id "
                "text, "
                "data jsonb)",
                {rows});
        }
        rows = "[";
        if (!local.empty()) {
            if (auto done = embedded.commit(local); !done)
                throw std::runtime_error("seeding the embedded store: " + done.error().message);
            local.clear();
        }
    };
    const auto count = network.forEachDocument([&](Write write) {
        const std::string& path = write.path;
        const std::string parent = path.substr(0, path.rfind('/'));
        auto data = encodeJsonbDocument(write.data);
        if (!data)
            throw std::runtime_error("encoding " + path + ": " + data.error().message);
        if (rows.size() > 1)
            rows.push_back(',');
        rows += "{\"path\":";
        appendJsonString(rows, path);
        rows += ",\"parent\":";
        appendJsonString(rows, parent);
        rows += ",\"collection_id\":";
        appendJsonString(rows, parent.substr(parent.rfind('/') + 1));
        rows += ",\"id\":";
        appendJsonString(rows, path.substr(path.rfind('/') + 1));
        rows += ",\"data\":" + *data + "}";
        local.push_back(std::move(write));
        if (local.size() >= 500)
            flush();
    });
    flush();
    superuser.exec("ANALYZE docs");
    return count;
}

void dropProject(const PgParameters& maintenance, const std::string& database) {
    auto connection = PgConnection::connect(maintenance);
    connection->exec("DROP DATABASE IF EXISTS " + connection->quoteIdentifier(database) + " WITH (FORCE)");
    auto roles =
        connection->exec("SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1)", {database + "_"});
    for (int row = 0; row < roles.rows(); ++row)
        connection->exec("DROP ROLE IF EXISTS " +
                         connection->quoteIdentifier(std::string(roles.text(row, 0))));
}

}  // namespace loadbench
