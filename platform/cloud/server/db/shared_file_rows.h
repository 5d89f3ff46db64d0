#pragma once
// The shared file store's statements on the server's tables (004_files.sql), run on a connection inside a
// transaction the network's server opened for one call of a signed-in user. Each statement runs under the
// rights of the role the transaction acts for. Paths come checked (FileBackend::checkedPath). Failures throw
// StorageError with the codes both backends use: "object-not-found", "unauthorized" (a right or a token
// refused), "unavailable", "internal-error".

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/cloud/files/file_backend.h"
#include "platform/cloud/server/db/pg_connection.h"

namespace platform::cloud {

class SharedFileRows {
  public:
    struct Info {
        StoredObject object;
        QString token;
        qint64 version = 0;  // changes with every upload
        int chunks = 0;
    };

    // Makes the object's row, or empties the one there (a re-upload keeps the token), for `size` bytes
    // in chunks that putChunk() adds in order from 0.
    static void begin(PgConnection& connection, const QString& checked, const QString& contentType,
                      qint64 size);
    static void putChunk(PgConnection& connection, const QString& checked, int n, const QByteArray& bytes);
    // Records the size of what was stored when it is not the size begin() was given.
    static void finish(PgConnection& connection, const QString& checked, qint64 begun, qint64 stored);

    // The object as the caller's rights show it (no `token`), or for whoever holds its token (an empty or
    // wrong one is refused "unauthorized").
    using Token = std::optional<QString>;
    static Info info(PgConnection& connection, const QString& checked, const Token& token = std::nullopt);
    // Chunk `n` of the object's upload `version`, read as info() reads; nullopt when the object has been
    // uploaded anew or removed since (or has no such chunk).
    static std::optional<QByteArray> chunk(PgConnection& connection, const QString& checked,
                                           const Token& token, qint64 version, int n);
    static void remove(PgConnection& connection, const QString& checked);

    // Runs `action`, turning the server's errors into the file store's.
    template <typename Action>
    static auto translated(Action&& action) -> decltype(action()) {
        try {
            return action();
        } catch (const PgError& error) {
            raise(error);
        }
    }
    [[noreturn]] static void raise(const PgError& error);
};

}  // namespace platform::cloud
