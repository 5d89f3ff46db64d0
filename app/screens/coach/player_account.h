#pragma once
// The player form's rules and cloud work: validation of every field (the numbers included, before any
// account exists), the player's sign-in account on the temporary "PlayerAuthApp" instance with its retry
// and e-mail-taken answers, the photo re-encoded as the JPEG its name and type claim, and the messages
// and links by which the coach hands the new credentials on.
//
// The instance is released on every path; when a step after the account's creation fails, the account is
// deleted again, so that the coach can simply try once more with the same e-mail.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "app/models/player_model.h"

namespace torvel::coach {

inline constexpr const char* kPlayerAuthApp = "PlayerAuthApp";

// The four goals of the drop-down, stored exactly as written.
const QStringList& playerGoals();

struct PlayerFormInput {
    QString name;
    QString email;
    QString password;  // create mode only
    QString phone;
    QString age;
    QString weight;
    QString height;
    QString goal;
    QString notes;
};

// Field name ("name", "email", "password", "phone", "age", "weight", "height") → the translation key of
// its message; empty when the form passes. Age, weight and height must read as numbers in range.
QMap<QString, QString> validatePlayerForm(const PlayerFormInput& input, bool createMode);

// The stored record: a new player (no `existing`) or the edited one, which keeps its id, photos list,
// coach, gym, join date and frozen or active state. Expects a form that passed validation.
models::PlayerModel assemblePlayer(const PlayerFormInput& input, const models::PlayerModel* existing,
                                   const std::optional<QString>& profileUrl, const QString& coachId,
                                   const QString& tenantId);

// The coach's e-mail domain appended to a typed name without "@"; the text unchanged otherwise.
QString completeEmailDomain(const QString& typed, const QString& coachEmail);

// The picture of a picked file as JPEG bytes (whatever format the file really holds); throws when the
// file is no readable picture.
QByteArray playerPhotoJpeg(const QString& localFile);
// The storage path of a new photo of a player of gym `tenantId`:
// "players_profiles/<gym>_<ms>_<safe name>.jpg"; the gym in the name is what lets its staff store it.
QString playerPhotoPath(const QString& tenantId, const QString& localFile);
// Stores the photo of a player of gym `tenantId` and answers its download address; throws on failure.
QCoro::Task<QString> uploadPlayerPhoto(QString tenantId, QString localFile);

// How account creation may ask the coach: whether to try again after a network failure, and to pick
// another e-mail after "email-already-in-use".
struct AccountDialogs {
    std::function<QCoro::Task<bool>()> askRetry;
    std::function<QCoro::Task<>()> showEmailTaken;
};

enum class SaveOutcome { Saved, Stopped };

// The whole create save: account (with its dialogs), photo, the coach's gym, the `players` document.
// Answers Stopped when the coach gave up or the e-mail is taken; throws on any other failure, after
// deleting an account it created. `written` receives the stored record.
QCoro::Task<SaveOutcome> createPlayer(PlayerFormInput input, QString localPhoto, AccountDialogs dialogs,
                                      models::PlayerModel* written = nullptr);
// The edit save: photo when one was picked, then the document's keys. Throws on failure.
QCoro::Task<> updatePlayer(PlayerFormInput input, QString localPhoto, models::PlayerModel existing);

// The credentials text the coach copies (name, e-mail and password), and the one that leaves by chat or
// text message (name, e-mail and how to sign in; never the password).
QString welcomeMessage(const QString& name, const QString& email, const QString& password);
QString shareMessage(const QString& name, const QString& email);

// The text-message link: the phone with its digits and "+" only, the message as "body", encoded. Empty
// when no digit is left.
QUrl credentialSmsLink(const QString& phone, const QString& message);
// The chat link: the base address, the digits (a leading "07" becomes "9647"), the message as "text".
QUrl credentialChatLink(const QString& baseAddress, const QString& phone, const QString& message);

// Puts a secret on the clipboard and takes it off again after `clearAfterMs` unless something else
// was copied meanwhile.
void copySecretToClipboard(const QString& text, int clearAfterMs = 60000);

}  // namespace torvel::coach
