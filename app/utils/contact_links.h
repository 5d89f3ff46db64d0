#pragma once
// Links to the telephone, text-message and chat applications for a phone number, and the support
// contact links of the profile screens. A number keeps only its digits; one that starts with "07" is
// written with the country code 964 instead of the leading 0. A call link also keeps a leading "+". An
// empty number opens nothing.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace torvel {

QString dialDigits(const QString& phone);

// Empty addresses when the number has no digits. A call link keeps a leading "+" of the number (and then
// its digits as written); text messages and chats take the digits only.
QUrl telLink(const QString& phone);
QUrl smsLink(const QString& phone, const QString& body = QString());
// The chat service's click-to-chat address followed by the digits, with the message as "text".
QUrl chatLink(const QString& clickToChatAddress, const QString& phone, const QString& text = QString());

// Hands a link to the URL launcher only with its own scheme (tel, sms; https/http for the chat address);
// false when the link is empty or not of that scheme. The desktop opens it on a later turn.
bool launchTel(const QString& phone);
bool launchSms(const QString& phone, const QString& body = QString());
bool launchChat(const QString& clickToChatAddress, const QString& phone, const QString& text = QString());

// The maker's support number by telephone, text message and chat, from the installation's settings
// ("supportPhone", "chat.clickToChatAddress"); nothing happens when the system cannot open them. The
// setting holds the number with its country code: the call dials "tel:+" and its digits.
// Opens `url` when its scheme is one of `schemes`; when it cannot be opened (the desktop answers later), the
// text of `failureKey` is shown on `page`, if the page is still there.
QCoro::Task<> launchOrReport(QWidget* page, QUrl url, QStringList schemes, QString failureKey);

void launchSupportCall();
void launchSupportSms();
void launchSupportChat();

}  // namespace torvel
