/*
 * Drives the printing and web view clients through a messenger to their native plugins, and checks
 * what reaches the system. printPdf passes on only existing PDF files, together with their title.
 * WebView::open hands only http and https addresses with a host to the browser. The DesktopHandOff
 * fixture wires the module side of its messenger as the clients' channel and builds both plugins
 * on the host side. It swaps the system printer and the browser for lambdas that record each
 * request and answer m_systemAccepts. TearDown clears all three hooks so no later test sees a
 * leftover recorder.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>

#include "platform/engine/async_method_call.h"
#include "platform/engine/binary_messenger.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/printing/client/printing.h"
#include "platform/plugins/printing/printing_plugin.h"
#include "platform/plugins/web_view/client/web_view.h"
#include "platform/plugins/web_view/web_view_plugin.h"
#include "tests/support/channel_call.h"

using platform::plugins::Printing;
using platform::plugins::PrintingPlugin;
using platform::plugins::WebView;
using platform::plugins::WebViewPlugin;

namespace {

// The module's clients on one side of a messenger, the native halves on the other; the system's printing
// and browser are replaced by recorders.
class DesktopHandOff : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The clients reach the plugins only through this module-side messenger. The plugins are
        // already listening on the host side, since members are constructed before SetUp runs.
        platform::plugins::setModuleMessenger(&m_messenger.moduleSide());
        PrintingPlugin::setSystemPrinter([this](const QString& path, const QString& title) {
            m_printed << path + QLatin1Char('|') + title;
            return m_systemAccepts;
        });
        WebViewPlugin::setBrowser([this](const QUrl& url) {
            m_browsed << url;
            return m_systemAccepts;
        });
    }
    void TearDown() override {
        PrintingPlugin::setSystemPrinter({});
        WebViewPlugin::setBrowser({});
        platform::plugins::setModuleMessenger(nullptr);
    }

    // Writes the bytes into the fixture's folder and returns the path. A failed open is reported
    // as a test failure, but the path is still returned.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
    // The messenger is declared before the two plugins, so it exists when they are built from its
    // host side, and it is destroyed after them.
    platform::engine::Messenger m_messenger;
    PrintingPlugin m_printing{&m_messenger.hostSide()};
    WebViewPlugin m_webView{&m_messenger.hostSide()};
    QStringList m_printed;
    QList<QUrl> m_browsed;
    bool m_systemAccepts = true;
};

TEST_F(DesktopHandOff, PrintsOnlyAnExistingPdfFile) {
    // A minimal header and end marker are enough to be accepted. notes.pdf below has the same
    // extension but no header and is refused, so the check reads the content, not just the name.
    const QString pdf = writeFile(QStringLiteral("sheet.pdf"), "%PDF-1.4\n%%EOF\n");
    EXPECT_TRUE(QCoro::waitFor(Printing::printPdf(pdf, QStringLiteral("خطة التضخيم"))));
    ASSERT_EQ(m_printed.size(), 1);
    // The recorder joins path and title with '|', so this checks that both reached the printer
    // unchanged, including a right-to-left title.
    EXPECT_EQ(m_printed.front(), pdf + QStringLiteral("|خطة التضخيم"));

    // A refusal by the system printer still counts as a call (the size becomes 2), but the client
    // answers false rather than throwing.
    m_systemAccepts = false;
    EXPECT_FALSE(QCoro::waitFor(Printing::printPdf(pdf, QString())));
    EXPECT_EQ(m_printed.size(), 2);

    struct Refused {
        const char* what;
        QString path;
    };
    // Each refused case throws PlatformError, and the count is still 2 afterwards, so none of them
    // reached the printer.
    for (const auto& c : {Refused{"not a PDF", writeFile(QStringLiteral("notes.pdf"), "hello")},
                          Refused{"missing", m_dir.filePath(QStringLiteral("gone.pdf"))},
                          Refused{"a folder", m_dir.path()}, Refused{"nothing", QString()}}) {
        EXPECT_THROW(torvel::testing::awaitTask(Printing::printPdf(c.path, QString())),
                     platform::engine::PlatformError)
            << c.what;
    }
    EXPECT_EQ(m_printed.size(), 2);
}

TEST_F(DesktopHandOff, OpensOnlyWebPagesInTheBrowser) {
    struct Case {
        const char* address;
        bool opens;
    };
    // The scheme check ignores case. An https address with no host is refused just like the other
    // schemes.
    for (const auto& c : {Case{"https://torvel.example/help", true}, Case{"http://torvel.example", true},
                          Case{"HTTPS://torvel.example/x", true}, Case{"file:///etc/passwd", false},
                          Case{"javascript:alert(1)", false}, Case{"https://", false},
                          Case{"mailto:a@b.example", false}, Case{"", false}}) {
        m_browsed.clear();
        const QUrl url(QString::fromLatin1(c.address));
        EXPECT_EQ(QCoro::waitFor(WebView::open(url)), c.opens) << c.address;
        // Refused addresses never reach the browser at all; they are not passed on and then
        // declined.
        EXPECT_EQ(m_browsed.size(), c.opens ? 1 : 0) << c.address;
    }
}

// Both native halves answer a method they do not know with an error rather than with silence.
TEST_F(DesktopHandOff, UnknownMethodsAreRefusedOnBothChannels) {
    for (const char* name : {platform::plugins::kPrintingChannel, platform::plugins::kWebViewChannel})
        EXPECT_THROW(torvel::testing::callChannel(&m_messenger.moduleSide(), name, "close"),
                     platform::engine::PlatformError)
            << name;
}

}  // namespace
