#pragma once
// A player deleting his own account: after checking his password again, it removes his programs with
// their days, diet and supplement plans, help requests, measurements, progress reports with their
// pictures, his photo, his document and, last, his sign-in account. While it runs, the player's main
// screen leaves the sign-out to it.

#include <qcoro/qcorotask.h>
#include <QString>
#include <stdexcept>

namespace torvel::player {

class AccountDeletionError : public std::runtime_error {
  public:
    enum class Kind {
        WrongPassword,    // the re-authentication failed: nothing was deleted
        TooManyAttempts,  // the account backs off after failed attempts: nothing was checked or deleted
        Data,             // a query, read, commit or the document's deletion failed
        Account,          // everything but the sign-in account is gone
    };
    // `told` says why in the user's language (for Data; the others are told by their kind alone).
    AccountDeletionError(Kind kind, const std::string& what, QString told = {})
        : std::runtime_error(what), m_kind(kind), m_told(std::move(told)) {}
    Kind kind() const { return m_kind; }
    const QString& told() const { return m_told; }

  private:
    Kind m_kind;
    QString m_told;
};

class AccountDeletion {
  public:
    // Whether a self-deletion is running in this process.
    static bool inProgress();

    // Deletes everything of the player `playerId`, whose account is signed in, once `password` signs him in
    // again. Throws AccountDeletionError; with WrongPassword or TooManyAttempts nothing was touched.
    static QCoro::Task<> run(QString playerId, QString password);
};

}  // namespace torvel::player
