#pragma once
// The maker's support number as an installation may write it, and what the call button of a developer
// dialog (the coach's and the player's) must hand to the system for it: "tel:+" and the number's digits.

#include <QCoreApplication>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"

namespace torvel::testing {

struct SupportCallCase {
    const char* written;  // the setting "supportPhone"
    const char* dialled;
};

inline constexpr SupportCallCase kSupportCallCases[] = {
    {"9647701234567", "tel:+9647701234567"},
    {"964 770 123 4567", "tel:+9647701234567"},
    {"+44 20 7946 0958", "tel:+442079460958"},
    {" +964 770 123 4567", "tel:+9647701234567"},
};

// For each case: `openDialog` opens the developer dialog and answers its call button, which is clicked; the
// link the system is asked to open is checked, and `closeDialog` closes the dialog again.
inline void expectSupportCalls(const std::function<QWidget*()>& openDialog,
                               const std::function<void()>& closeDialog) {
    auto& app = cloud::CloudApp::instance();
    const QString saved = app.option(QStringLiteral("supportPhone"));
    QList<QUrl> opened;
    platform::plugins::UrlLauncher::setOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    for (const SupportCallCase& c : kSupportCallCases) {
        app.setOptionForTesting(QStringLiteral("supportPhone"), QString::fromUtf8(c.written));
        opened.clear();
        QWidget* call = openDialog();
        EXPECT_NE(call, nullptr) << c.written;
        if (call == nullptr)
            break;
        QTest::mouseClick(call, Qt::LeftButton);
        const bool reached = QTest::qWaitFor([&] { return opened.size() == 1; }, 5000);
        EXPECT_TRUE(reached) << c.written;
        if (reached) {
            EXPECT_EQ(opened.front(), QUrl(QString::fromLatin1(c.dialled))) << c.written;
        }
        closeDialog();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    platform::plugins::UrlLauncher::setOpener({});
    app.setOptionForTesting(QStringLiteral("supportPhone"), saved);
}

}  // namespace torvel::testing
