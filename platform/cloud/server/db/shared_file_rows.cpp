/*
 * Runs the shared file store's statements. An upload is begin(), then putChunk() for chunks 0, 1,
 * 2 and so on, then finish(). Reads go through info() and chunk(), either under the caller's
 * rights or through the token functions read_file_info and read_file_chunk. Every call wraps its
 * statements in translated(), so that raise() turns the server's PgError into StorageError codes.
 */
#include "platform/cloud/server/db/shared_file_rows.h"

#include <string>

namespace platform::cloud {

namespace {

std::string text(const QString& value) {
    return value.toStdString();
}

QString qtext(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Numeric columns arrive as text. stoll's own exceptions are not PgError, so translated() lets
// them pass unchanged.
qint64 number(std::string_view text) {
    return std::stoll(std::string(text));
}

[[noreturn]] void notFound(const QString& checked) {
    throw StorageError("object-not-found", QStringLiteral("no object at %1").arg(checked).toStdString());
}

}  // namespace

// For example, a TV000 refusal with the message "unauthorized: token refused" becomes
// StorageError("unauthorized", "token refused").
void SharedFileRows::raise(const PgError& error) {
    const std::string& state = error.sqlState();
    const char* code = "internal-error";
    if (state == "TV000") {
        // A refusal the database names: "<code>: <what to tell the user>".
        const std::string& message = error.message();
        const auto colon = message.find(": ");
        // A TV000 message without ": " falls through to the mapping below and ends as
        // "internal-error".
        if (colon != std::string::npos)
            throw StorageError(message.substr(0, colon), message.substr(colon + 2));
    }
    // P0002 is SQL's no_data_found and 42501 is insufficient_privilege. Connection errors keep
    // their own code, and any other PgError becomes "internal-error".
    if (state == "P0002")
        code = "object-not-found";
    else if (state == "42501")
        code = "unauthorized";
    else if (error.code() == "unavailable" || error.code() == "unauthenticated")
        code = error.code().c_str();
    throw StorageError(code, error.message());
}

void SharedFileRows::begin(PgConnection& connection, const QString& checked, const QString& contentType,
                           qint64 size) {
    translated([&] {
        const std::string path = text(checked);
        // The row first, so that the chunks have their object; a re-upload keeps the token.
        connection.exec(
            "INSERT INTO files (path, content_type, size) VALUES ($1, $2, $3) "
            "ON CONFLICT (path) DO UPDATE SET content_type = EXCLUDED.content_type, size = EXCLUDED.size",
            {path, text(contentType), std::to_string(size)});
        // The old upload's chunks are deleted in the same transaction, so the new chunks start
        // again at 0 without colliding on (path, n).
        connection.exec("DELETE FROM file_chunks WHERE path = $1", {path});
    });
}

void SharedFileRows::putChunk(PgConnection& connection, const QString& checked, int n,
                              const QByteArray& bytes) {
    translated([&] {
        connection.execRaw("INSERT INTO file_chunks (path, n, data) VALUES ($1, $2, $3)",
                           {text(checked), std::to_string(n), bytes.toStdString()}, {3}, false);
    });
}

void SharedFileRows::finish(PgConnection& connection, const QString& checked, qint64 begun, qint64 stored) {
    // When the sizes match, as in begun 1000 and stored 1000, no statement runs at all.
    if (stored == begun)
        return;
    translated([&] {
        connection.exec("UPDATE files SET size = $2 WHERE path = $1",
                        {text(checked), std::to_string(stored)});
    });
}

SharedFileRows::Info SharedFileRows::info(PgConnection& connection, const QString& checked,
                                          const Token& token) {
    return translated([&] {
        Info info;
        info.object.path = checked;
        // Without a token the SELECT runs under the caller's rights. No row, whether none exists
        // or the caller may not see it, reads as object-not-found.
        if (!token) {
            const auto row = connection.exec(
                "SELECT f.size, f.content_type, f.version, "
                "(SELECT count(*) FROM file_chunks c WHERE c.path = f.path), f.token FROM files f "
                "WHERE f.path = $1",
                {text(checked)});
            if (row.rows() == 0)
                notFound(checked);
            info.token = qtext(row.text(0, 4));
            info.object.size = number(row.text(0, 0));
            info.object.contentType = qtext(row.text(0, 1));
            info.version = number(row.text(0, 2));
            info.chunks = static_cast<int>(number(row.text(0, 3)));
            return info;
        }
        // Whoever holds the token reads the object, whatever his other rights.
        const auto row =
            connection.exec("SELECT size, content_type, version, chunks FROM read_file_info($1, $2)",
                            {text(checked), text(*token)});
        info.token = *token;
        info.object.size = number(row.text(0, 0));
        info.object.contentType = qtext(row.text(0, 1));
        info.version = number(row.text(0, 2));
        info.chunks = static_cast<int>(number(row.text(0, 3)));
        return info;
    });
}

std::optional<QByteArray> SharedFileRows::chunk(PgConnection& connection, const QString& checked,
                                                const Token& token, qint64 version, int n) {
    return translated([&]() -> std::optional<QByteArray> {
        const std::string path = text(checked);
        const std::string wanted = std::to_string(version);
        // Joining on files.version means a chunk of a newer upload is never handed out for an
        // older version; nullopt is returned instead.
        if (!token) {
            const auto row = connection.execRaw(
                "SELECT c.data FROM file_chunks c JOIN files f ON f.path = c.path "
                "WHERE c.path = $1 AND c.n = $2 AND f.version = $3",
                {path, std::to_string(n), wanted}, {}, true);
            if (row.rows() == 0)
                return std::nullopt;
            const std::string_view data = row.text(0, 0);
            return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
        }
        // One statement, so the chunk and the version it is checked against come from one moment.
        const auto row = connection.execRaw(
            "SELECT read_file_chunk($1, $2, $3), (SELECT version::text FROM read_file_info($1, $2))",
            {path, text(*token), std::to_string(n)}, {}, true);
        // The version is compared as text: asking for version 7 after a re-upload made it 8
        // compares "8" with "7" and returns nullopt. A null chunk means there is no such chunk.
        if (row.isNull(0, 0) || row.text(0, 1) != wanted)
            return std::nullopt;
        const std::string_view data = row.text(0, 0);
        return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
    });
}

// The object counts as missing when the DELETE removes no row, also when the caller's rights hide
// it.
void SharedFileRows::remove(PgConnection& connection, const QString& checked) {
    translated([&] {
        // The chunks go with the object.
        if (connection.exec("DELETE FROM files WHERE path = $1", {text(checked)}).affectedRows() == 0)
            notFound(checked);
    });
}

}  // namespace platform::cloud
