/*
 * Writes a network's documents into the server's docs table and drops a project's database and
 * roles afterwards. seed() walks the network once and builds, for each document that `keep`
 * accepts, one element of a JSON array of rows. Every 500 documents, and once at the end, it sends
 * the array as a single INSERT and commits the same writes to the embedded store when there is
 * one. dropProject() drops the database first, then the roles named after it, 500 roles to a
 * statement.
 */
#include "bench/shared_load/server_seed.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/cloud/rpc/jsonb_codec.h"

namespace loadbench {

using namespace platform::cloud;

namespace {

// Hands the network's documents that `keep` accepts to `write` as rows of docs (in JSON, many at a time)
// and, when given, to `embedded`.
std::int64_t seed(Network& network, PgConnection& superuser, DocumentStore* embedded,
                  const std::function<bool(const std::string&)>& keep) {
    // The array starts as "[", so a size above 1 means at least one row has been added.
    std::string rows = "[";
    std::vector<Write> local;
    std::int64_t count = 0;
    auto flush = [&] {
        if (rows.size() > 1) {
            rows += "]";
            superuser.exec(
                "INSERT INTO docs(path, parent, collection_id, id, data, create_time, update_time) "
                "SELECT x.path, x.parent, x.collection_id, x.id, x.data, now(), now() "
                "FROM jsonb_to_recordset($1::jsonb) AS x(path text, parent text, collection_id text, id "
                "text, data jsonb)",
                {rows});
        }
        // The array is reset even when nothing was sent, so the next batch starts empty.
        rows = "[";
        if (embedded && !local.empty()) {
            if (auto done = embedded->commit(local); !done)
                throw std::runtime_error("seeding the embedded store: " + done.error().message);
        }
        local.clear();
    };
    network.forEachDocument([&](Write write) {
        const std::string& path = write.path;
        if (keep && !keep(path))
            return;
        ++count;
        // For the path "tenants/t1/coaches/c1", the parent is "tenants/t1/coaches", the
        // collection_id is "coaches" and the id is "c1". A path with no '/' gets itself as its
        // parent and as its id.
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
        // Each INSERT and each embedded commit carries at most 500 documents.
        if (local.size() >= 500)
            flush();
    });
    flush();
    // Gives the planner statistics on the freshly bulk-loaded tables.
    superuser.exec("ANALYZE docs, doc_changes");
    return count;
}

}  // namespace

std::int64_t seedServer(Network& network, PgConnection& superuser,
                        const std::function<bool(const std::string&)>& keep) {
    return seed(network, superuser, nullptr, keep);
}

std::int64_t seedBoth(Network& network, PgConnection& superuser, DocumentStore& embedded) {
    return seed(network, superuser, &embedded, {});
}

void dropProject(const PgParameters& maintenance, const std::string& database) {
    auto connection = PgConnection::connect(maintenance);
    // FORCE ends any sessions still connected to the database. Dropping the database first removes
    // the objects that its roles own in it.
    connection->exec("DROP DATABASE IF EXISTS " + connection->quoteIdentifier(database) + " WITH (FORCE)");
    auto roles =
        connection->exec("SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1)", {database + "_"});
    // A network's accounts are tens of thousands of roles: a few hundred go in one statement.
    for (int first = 0; first < roles.rows(); first += 500) {
        std::string names;
        // With 1,200 roles, the loop sends three statements of 500, 500 and 200 names.
        for (int row = first; row < std::min(roles.rows(), first + 500); ++row)
            names +=
                (names.empty() ? "" : ", ") + connection->quoteIdentifier(std::string(roles.text(row, 0)));
        connection->exec("DROP ROLE IF EXISTS " + names);
    }
}

void dropProjectQuietly(const PgParameters& maintenance, const std::string& database) noexcept {
    try {
        dropProject(maintenance, database);
    } catch (const std::exception&) {
    }
}

}  // namespace loadbench
