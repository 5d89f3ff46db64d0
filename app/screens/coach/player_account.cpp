/*
 * Validates the player form, builds the stored record, converts and uploads the photo, and runs
 * the create and edit saves. createPlayer creates the sign-in account on a separately named auth
 * instance through PlayerAccount, retrying or stopping on network and taken-email errors. It then
 * reads the coach's gym, uploads the photo and adds the players document; if any of those steps
 * throws, it removes the uploaded photo and the new account before rethrowing. updatePlayer
 * uploads first and deletes the new photo when the update fails. The remaining functions build
 * credential texts and links, and put secrets on the clipboard for a limited time.
 */
#include "app/screens/coach/player_account.h"

#include <QBuffer>
#include <QClipboard>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <exception>
#include <stdexcept>

#include "app/models/document_keys.h"
#include "app/screens/coach/player_deletion.h"
#include "app/screens/coach/player_figures.h"
#include "app/screens/coach/player_values.h"
#include "app/utils/contact_links.h"
#include "app/utils/stored_images.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"

namespace torvel::coach {

namespace {

constexpr char kPhotoFolder[] = "players_profiles/";
constexpr char kJpegType[] = "image/jpeg";

// Returns a translation key, or an empty string when valid. Whitespace-only text passes the
// emptiness test but then fails as not a number. In whole mode "12.5" is rejected, and both range
// ends are inclusive.
QString numberError(const QString& text, bool whole, double low, double high) {
    if (text.isEmpty())
        return QStringLiteral("val_required");
    std::optional<double> value;
    if (whole) {
        if (const auto years = parseWhole(text.trimmed()))
            value = static_cast<double>(*years);
    } else {
        value = parseReal(text.trimmed());
    }
    if (!value)
        return QStringLiteral("val_not_number");
    if (*value < low || *value > high)
        return QStringLiteral("val_out_of_range");
    return QString();
}

}  // namespace

const QStringList& playerGoals() {
    // Built once on first use; these exact strings are what gets stored as the goal.
    static const QStringList goals{QStringLiteral("تضخيم (Bulking)"), QStringLiteral("تنشيف (Cutting)"),
                                   QStringLiteral("لياقة (Fitness)"), QStringLiteral("علاج طبيعي")};
    return goals;
}

QMap<QString, QString> validatePlayerForm(const PlayerFormInput& input, bool createMode) {
    QMap<QString, QString> errors;
    // Records a field only when its key is non-empty, so a passing form yields an empty map.
    auto check = [&](const char* field, const QString& key) {
        if (!key.isEmpty())
            errors.insert(QString::fromLatin1(field), key);
    };
    check("name", input.name.isEmpty() ? QStringLiteral("val_required") : QString());
    check("phone", input.phone.isEmpty() ? QStringLiteral("val_required") : QString());
    // The only e-mail check is the presence of "@".
    check("email", input.email.contains(QLatin1Char('@')) ? QString() : QStringLiteral("val_invalid_email"));
    if (createMode)
        check("password", input.password.size() >= 6 ? QString() : QStringLiteral("val_password_length"));
    check("age", numberError(input.age, true, kMinAge, kMaxAge));
    check("weight", numberError(input.weight, false, kMinWeight, kMaxWeight));
    check("height", numberError(input.height, false, kMinHeight, kMaxHeight));
    return errors;
}

models::PlayerModel assemblePlayer(const PlayerFormInput& input, const models::PlayerModel* existing,
                                   const std::optional<QString>& profileUrl, const QString& coachId,
                                   const QString& tenantId) {
    models::PlayerModel player;
    // Copying the existing record keeps every field not overwritten below, such as id, images,
    // coach, gym, join date and active state.
    if (existing != nullptr)
        player = *existing;
    player.name = input.name;
    player.email = input.email.trimmed();
    player.phone = input.phone;
    // Unparsable numbers become 0; validation is expected to have rejected them earlier.
    player.age = parseWhole(input.age.trimmed()).value_or(0);
    player.weight = parseReal(input.weight.trimmed()).value_or(0.0);
    player.height = parseReal(input.height.trimmed()).value_or(0.0);
    player.goal = input.goal;
    player.notes = input.notes;
    // Always overwritten, so passing no address clears the photo; updatePlayer passes the existing
    // address when no new photo was picked.
    player.profileUrl = profileUrl;
    if (existing == nullptr) {
        // A new record starts without an id or images and is joined now under the given coach and
        // gym.
        player.id.clear();
        player.progressImages.clear();
        player.coachId = coachId;
        player.tenantId = tenantId;
        player.joinedAt = platform::toolkit::Clock::now();
        player.isActive = true;
    }
    return player;
}

QString completeEmailDomain(const QString& typed, const QString& coachEmail) {
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('@')))
        return typed;
    const qsizetype at = coachEmail.indexOf(QLatin1Char('@'));
    if (at < 0)
        return typed;
    return trimmed + coachEmail.mid(at);
}

QByteArray playerPhotoJpeg(const QString& localFile) {
    QImageReader reader(localFile);
    // Applies the file's orientation metadata so the stored photo is upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(platform::toolkit::tr(QStringLiteral("err_not_an_image")).toStdString());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // RGB32 drops any alpha channel before JPEG encoding at quality 90; an encoding failure
    // reports the same error as an unreadable file.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 90))
        throw std::runtime_error(platform::toolkit::tr(QStringLiteral("err_not_an_image")).toStdString());
    return bytes;
}

QString playerPhotoPath(const QString& tenantId, const QString& localFile) {
    QString name = sanitizeStorageFileName(QFileInfo(localFile).fileName());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension is stripped only when the dot is not the first character, so a name like ".x"
    // keeps its dot.
    if (dot > 0)
        name.truncate(dot);
    return QString::fromLatin1(kPhotoFolder) + tenantId + QLatin1Char('_') +
           QString::number(platform::toolkit::Clock::now().toMSecsSinceEpoch()) + QLatin1Char('_') + name +
           QStringLiteral(".jpg");
}

QCoro::Task<QString> uploadPlayerPhoto(QString tenantId, QString localFile) {
    // Converted first, so an unreadable file throws before anything is uploaded.
    const QByteArray bytes = playerPhotoJpeg(localFile);
    const QString path = playerPhotoPath(tenantId, localFile);
    const QString type = QString::fromLatin1(kJpegType);
    const cloud::StorageReference reference = cloud::Storage::instance().ref(path);
    co_await reference.putData(bytes, type);
    // The address is requested only after the bytes were stored.
    QString url = co_await reference.downloadUrl();
    co_return url;
}

namespace {

enum class AccountFailure { None, Network, EmailTaken, Other };

// The new player's account on the temporary instance, held until the save keeps or discards it; the
// instance goes on every path.
class PlayerAccount {
  public:
    PlayerAccount() : m_appName(QString::fromLatin1(kPlayerAuthApp)) {}

    QCoro::Task<> create(QString email, QString password) {
        co_await cloud::Auth::instance(m_appName).createUser(email, password);
        m_password = password;
        // Set only after createUser succeeds, so a failed create leaves nothing to delete.
        m_held = true;
    }

    QCoro::Task<> discard() {
        if (m_held) {
            m_held = false;
            // A failed deletion is only logged, so the instance is still released.
            try {
                co_await cloud::Auth::instance(m_appName).deleteCurrentUser(m_password);
            } catch (const std::exception& error) {
                qWarning() << "the created player account could not be deleted:" << error.what();
            }
        }
        m_password.clear();
        co_await release();
    }

    QCoro::Task<> keep() {
        // Leaves the account in place and forgets the password before releasing the instance.
        m_held = false;
        m_password.clear();
        co_await release();
    }

    QCoro::Task<> release() {
        // Errors are logged and swallowed so that failure paths can still rethrow their original
        // error.
        try {
            co_await cloud::Auth::instance(m_appName).deleteApp();
        } catch (const std::exception& error) {
            qWarning() << "the player account instance could not be released:" << error.what();
        }
    }

  private:
    QString m_appName;
    // Kept only so discard can delete the account again.
    QString m_password;
    // True from a successful create until discard or keep.
    bool m_held = false;
};

QCoro::Task<QString> readCoachTenant(QString coachId) {
    const cloud::DocumentReference coachRef =
        cloud::Store::instance().collection(models::collections::kUsers).doc(coachId.toStdString());
    const cloud::DocumentSnapshot coach = co_await coachRef.get();
    // A missing coach document yields an empty tenant, which then appears in the photo path and
    // the record.
    QString tenant = coach.exists ? textAt(coach.data, "tenantId") : QString();
    co_return tenant;
}

}  // namespace

QCoro::Task<SaveOutcome> createPlayer(PlayerFormInput input, QString localPhoto, AccountDialogs dialogs,
                                      models::PlayerModel* written) {
    const auto& coach = cloud::Auth::instance().currentUser();
    // Without a signed-in coach, nothing is created.
    if (!coach)
        co_return SaveOutcome::Stopped;
    const QString coachId = coach->uid;
    const QString email = input.email.trimmed();
    const QString password = input.password.trimmed();
    PlayerAccount account;
    for (;;) {
        AccountFailure failure = AccountFailure::None;
        std::exception_ptr refusal;
        try {
            co_await account.create(email, password);
        } catch (const cloud::AuthException& error) {
            // The error is stored and handled after the catch block because C++ forbids co_await
            // inside a handler.
            refusal = std::current_exception();
            failure = error.code() == "network-request-failed" ? AccountFailure::Network
                      : error.code() == "email-already-in-use" ? AccountFailure::EmailTaken
                                                               : AccountFailure::Other;
        }
        if (failure == AccountFailure::None)
            break;
        // The instance is released before any dialog; the next attempt obtains it again by name.
        co_await account.release();
        if (failure == AccountFailure::Network) {
            bool again = false;
            if (dialogs.askRetry)
                again = co_await dialogs.askRetry();
            if (again)
                continue;
            co_return SaveOutcome::Stopped;
        }
        if (failure == AccountFailure::EmailTaken) {
            if (dialogs.showEmailTaken)
                co_await dialogs.showEmailTaken();
            co_return SaveOutcome::Stopped;
        }
        // Auth errors other than network and taken e-mail leave with their original exception.
        std::rethrow_exception(refusal);
    }

    // Captured for the same reason as above: cleanup needs co_await, which cannot run inside the
    // handler.
    std::exception_ptr failure;
    std::optional<QString> uploaded;
    try {
        const QString tenantId = co_await readCoachTenant(coachId);
        if (!localPhoto.isEmpty())
            uploaded = co_await uploadPlayerPhoto(tenantId, localPhoto);
        const models::PlayerModel player = assemblePlayer(input, nullptr, uploaded, coachId, tenantId);
        cloud::EncodableMap map = player.toMap();
        const cloud::CollectionReference players =
            cloud::Store::instance().collection(models::collections::kPlayers);
        const cloud::DocumentReference added = co_await players.add(std::move(map));
        if (written != nullptr) {
            *written = player;
            // The id comes from the newly added document, since the assembled record has none.
            written->id = QString::fromStdString(added.id());
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) {
        // The uploaded photo is removed before the account is discarded.
        if (uploaded)
            co_await safeDeleteImage(uploaded);
        co_await account.discard();
        std::rethrow_exception(failure);
    }
    // Success releases the instance but leaves the account.
    co_await account.keep();
    co_return SaveOutcome::Saved;
}

QCoro::Task<> updatePlayer(PlayerFormInput input, QString localPhoto, models::PlayerModel existing) {
    std::optional<QString> photo = existing.profileUrl;
    std::optional<QString> uploaded;
    // The photo is uploaded before the update; if the upload throws, nothing else has changed.
    if (!localPhoto.isEmpty()) {
        uploaded = co_await uploadPlayerPhoto(existing.tenantId, localPhoto);
        photo = uploaded;
    }
    const models::PlayerModel player =
        assemblePlayer(input, &existing, photo, existing.coachId, existing.tenantId);
    cloud::EncodableMap map = player.toMap();
    const cloud::DocumentReference reference =
        cloud::Store::instance().collection(models::collections::kPlayers).doc(existing.id.toStdString());
    std::exception_ptr failure;
    try {
        co_await reference.update(std::move(map));
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) {
        if (uploaded)
            co_await safeDeleteImage(uploaded);
        std::rethrow_exception(failure);
    }
}

// Carries the password, unlike shareMessage.
QString welcomeMessage(const QString& name, const QString& email, const QString& password) {
    return platform::toolkit::tr(QStringLiteral("template_welcome_message"),
                                 {{QStringLiteral("name"), name},
                                  {QStringLiteral("email"), email},
                                  {QStringLiteral("password"), password}});
}

QString shareMessage(const QString& name, const QString& email) {
    return platform::toolkit::tr(QStringLiteral("template_welcome_share"),
                                 {{QStringLiteral("name"), name}, {QStringLiteral("email"), email}});
}

QUrl credentialSmsLink(const QString& phone, const QString& message) {
    QString number;
    // Keeps only digits and "+". Example: "+964 (770) 123" becomes "+964770123".
    for (const QChar c : phone) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+'))
            number += c;
    }
    // A phone made only of "+" signs, or of no usable characters, yields an empty URL.
    if (!std::any_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("sms"));
    url.setPath(number);
    QUrlQuery query;
    // The body is percent-encoded before it is added as the "body" query item.
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(message)));
    url.setQuery(query);
    return url;
}

QUrl credentialChatLink(const QString& baseAddress, const QString& phone, const QString& message) {
    return chatLink(baseAddress, phone, message);
}

void copySecretToClipboard(const QString& text, int clearAfterMs) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    QPointer<QClipboard> guard(clipboard);
    // The timer uses the clipboard as its context and the QPointer check, so nothing runs on a
    // destroyed clipboard. The clipboard is cleared only if it still holds this same text.
    QTimer::singleShot(clearAfterMs, clipboard, [guard, text] {
        if (guard && guard->text() == text)
            guard->clear();
    });
}

}  // namespace torvel::coach
