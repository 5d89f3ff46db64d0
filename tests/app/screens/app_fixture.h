#pragma once
// A real embedded backend in a temporary folder behind the cloud plug-ins' native halves, the module's
// clients on the other side of a messenger, the translations and theme of the program, preferences in
// the same folder, and a navigator window the screens open in. Compiled once (app_fixture.cpp) into a
// library every screen test links.

#include <gtest/gtest.h>
#include "tests/support/await_task.h"

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/utils/assets.h"
#include "platform/cloud/backend/embedded_backend.h"
#include "platform/engine/binary_messenger.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_auth/cloud_auth_plugin.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/common/module_messenger.h"
#include "platform/plugins/permissions/permissions_plugin.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/plugins/url_launcher/url_launcher_plugin.h"
#include "platform/settings/installation_settings.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

// Compiled once, in app_fixture.cpp.
namespace torvel::testing {
extern template cloud::User awaitTask(QCoro::Task<cloud::User>&&);
extern template std::optional<cloud::User> awaitTask(QCoro::Task<std::optional<cloud::User>>&&);
extern template cloud::DocumentSnapshot awaitTask(QCoro::Task<cloud::DocumentSnapshot>&&);
extern template cloud::QuerySnapshot awaitTask(QCoro::Task<cloud::QuerySnapshot>&&);
extern template cloud::DocumentReference awaitTask(QCoro::Task<cloud::DocumentReference>&&);
extern template QString awaitTask(QCoro::Task<QString>&&);
extern template QByteArray awaitTask(QCoro::Task<QByteArray>&&);
}  // namespace torvel::testing

// Messages of any length shown over `navigator` float clear of `area` (a bottom bar) and inside the window.
inline void expectMessagesLeaveUncovered(QWidget* navigator, QWidget* area) {
    auto* bar = platform::toolkit::MessageBar::of(navigator);
    ASSERT_NE(bar, nullptr);
    const QRect covered(area->mapTo(navigator, QPoint(0, 0)), area->size());
    for (const QString& text : {QStringLiteral("Saved"), QStringLiteral("A long sentence. ").repeated(20)}) {
        bar->showMessage(platform::toolkit::MessageKind::Success, text);
        QCoreApplication::processEvents();
        const QRect shown(bar->mapTo(navigator, QPoint(0, 0)), bar->size());
        EXPECT_FALSE(shown.intersects(covered)) << text.size();
        EXPECT_GE(shown.top(), 0);
        bar->clear();
    }
}

inline const QString kSuperAdmin = QStringLiteral("admin@torvel.test");
inline const QString kPassword = QStringLiteral("secret1");

class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Closes this machine's copy of the program (its window, plug-ins, backend and preferences) and opens
    // another machine's on the same installation settings, with a data folder and preferences of its own
    // in the folder `name`: it knows only what the backend tells it, and nobody is signed in on it yet. The
    // plug-ins a fixture adds in its SetUp are gone with the first machine; the fixture adds them again.
    void openAnotherDesktop(const QString& name);

    // Lets a fixture add installation settings before the backend opens.
    virtual void configureSettings(platform::InstallationSettings&) {}

    // Creates an account (signed out afterwards) and answers its sign-in id.
    QString addAccount(const QString& email);

    void addDocument(const std::string& collection, cloud::EncodableMap data);

    void setDocument(const std::string& path, cloud::EncodableMap data);

    bool signedIn();

    // Waits until no save of the user signed in waits on this desktop for the server; false once the tests'
    // patience ran out.
    bool savesReachedServer();
    // Signs the user out once what he saved reached the server: a save still waiting would stay on this
    // desktop, his until he signs in here again, and the next user would miss it.
    void signOutOnceSaved();

    // The current screen once no fade is running.
    QWidget* current();

    template <typename Screen>
    bool waitForScreen(int milliseconds = 20000) {
        return QTest::qWaitFor([&] { return qobject_cast<Screen*>(m_navigator->currentScreen()) != nullptr; },
                               milliseconds);
    }

    QString messageText();
    // The shown message, read to its end as the user does: he closes one that stays until it is read, or
    // lets a timed one run out its time (on the test clock when one is installed); the next one waiting
    // shows then.
    QString readMessage();
    // The newest message, once the user has read every one that waited before it.
    QString latestMessage();

    template <typename T>
    T await(QCoro::Task<T>&& task) {
        return torvel::testing::awaitTask(std::move(task));
    }
    void await(QCoro::Task<>&& task) { torvel::testing::awaitTask(std::move(task)); }

    QTemporaryDir m_dir;
    std::unique_ptr<platform::toolkit::Localization> m_localization;
    std::unique_ptr<platform::engine::Messenger> m_messenger;
    std::shared_ptr<platform::cloud::EmbeddedBackend> m_backend;
    std::vector<std::unique_ptr<platform::engine::Plugin>> m_plugins;
    std::unique_ptr<platform::toolkit::Navigator> m_navigator;

  private:
    // One machine's copy of the program, its data folder and preferences under `folder`.
    void openDesktop(const QString& folder);
    void closeDesktop();
};
