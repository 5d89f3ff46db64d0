/*
 * Turns a written phone number into tel, sms and chat links and hands them to the URL launcher.
 * dialDigits keeps only the digits and rewrites a leading "07" as "964". telLink, smsLink and
 * chatLink build on it and return an empty QUrl when no digits remain. The launch functions refuse
 * an empty link or a scheme outside their list. launchOrReport awaits the launcher and reports
 * failure on the page. The support functions read their number and chat address from the
 * installation's options.
 */
#include "app/utils/contact_links.h"
#include <QPointer>
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"

#include <QUrlQuery>

#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"

namespace torvel {

using platform::plugins::UrlLauncher;

QString dialDigits(const QString& phone) {
    QString digits;
    for (QChar c : phone) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    // Example: "0770 123 4567" gives "07701234567", then the leading 0 is dropped and "964" is put
    // in front, giving "9647701234567".
    if (digits.startsWith(QStringLiteral("07")))
        digits = QStringLiteral("964") + digits.mid(1);
    return digits;
}

QUrl telLink(const QString& phone) {
    // A number written with a leading plus is international already: it keeps the plus and its digits.
    if (phone.trimmed().startsWith(QLatin1Char('+'))) {
        QString digits;
        for (QChar c : phone) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits += c;
        }
        // The digits are collected without dialDigits, so "+964 770..." becomes "tel:+964770..."
        // and the 07 rewrite never applies.
        return digits.isEmpty() ? QUrl() : QUrl(QStringLiteral("tel:+") + digits);
    }
    QString digits = dialDigits(phone);
    return digits.isEmpty() ? QUrl() : QUrl(QStringLiteral("tel:") + digits);
}

QUrl smsLink(const QString& phone, const QString& body) {
    QString digits = dialDigits(phone);
    if (digits.isEmpty())
        return QUrl();
    QUrl url(QStringLiteral("sms:") + digits);
    if (!body.isEmpty()) {
        QUrlQuery query;
        // The body is percent-encoded before it becomes the "body" item, so spaces and reserved
        // characters are written as %XX.
        query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
        url.setQuery(query);
    }
    return url;
}

QUrl chatLink(const QString& clickToChatAddress, const QString& phone, const QString& text) {
    QString digits = dialDigits(phone);
    if (digits.isEmpty() || clickToChatAddress.isEmpty())
        return QUrl();
    // The digits are appended to the address as they are, with no separator added.
    QUrl url(clickToChatAddress + digits);
    if (!text.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("text"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
        url.setQuery(query);
    }
    return url;
}

namespace {

// Hands the link to the URL launcher when its scheme is one of `schemes`; the desktop answers later.
bool handOver(const QUrl& url, const QStringList& schemes) {
    // canLaunch is asked first, so a scheme outside the list returns false and nothing is
    // launched. The launch result is not awaited here.
    if (url.isEmpty() || !UrlLauncher::canLaunch(url, schemes))
        return false;
    UrlLauncher::launch(url, schemes);
    return true;
}

}  // namespace

bool launchTel(const QString& phone) {
    return handOver(telLink(phone), {QStringLiteral("tel")});
}

bool launchSms(const QString& phone, const QString& body) {
    return handOver(smsLink(phone, body), {QStringLiteral("sms")});
}

bool launchChat(const QString& clickToChatAddress, const QString& phone, const QString& text) {
    return handOver(chatLink(clickToChatAddress, phone, text),
                    {QStringLiteral("https"), QStringLiteral("http")});
}

QCoro::Task<> launchOrReport(QWidget* page, QUrl url, QStringList schemes, QString failureKey) {
    QPointer<QWidget> guard(page);
    // An empty url counts as not opened, and the launcher is not called. The guard covers a page
    // destroyed during the await.
    const bool opened = !url.isEmpty() && co_await UrlLauncher::launch(url, schemes);
    if (!opened && guard)
        platform::toolkit::MessageBar::show(guard, platform::toolkit::MessageKind::Error,
                                            platform::toolkit::tr(failureKey));
}

void launchSupportCall() {
    // A "+" written in the setting is not doubled: telLink keeps one leading plus and the digits.
    launchTel(QStringLiteral("+") + cloud::CloudApp::instance().option(QStringLiteral("supportPhone")));
}

void launchSupportSms() {
    // The text message takes dialDigits of the raw option, so no plus is kept here.
    launchSms(cloud::CloudApp::instance().option(QStringLiteral("supportPhone")));
}

void launchSupportChat() {
    // An empty chat address or support number makes chatLink empty, so launchChat opens nothing.
    const auto& app = cloud::CloudApp::instance();
    launchChat(app.option(QStringLiteral("chat.clickToChatAddress")),
               app.option(QStringLiteral("supportPhone")));
}

}  // namespace torvel
