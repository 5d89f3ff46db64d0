/*
 * Gives each screen test its own desktop in a temporary folder: preferences, localization, a
 * messenger whose host side carries the cloud, launcher and permission plugins on an embedded
 * backend, and a shown navigator. SetUp opens it, TearDown closes it, and openAnotherDesktop swaps
 * in a second one in a subfolder. Helpers create accounts and documents, wait until saves reach
 * the server, and read or dismiss the message bar.
 */
#include "tests/app/screens/app_fixture.h"

#include <QToolButton>

#include "platform/toolkit/clock.h"
#include "tests/support/wait_for.h"

// The tasks most screen tests wait for, run to their end here once instead of in every test file.
namespace torvel::testing {
template cloud::User awaitTask(QCoro::Task<cloud::User>&&);
template std::optional<cloud::User> awaitTask(QCoro::Task<std::optional<cloud::User>>&&);
template cloud::DocumentSnapshot awaitTask(QCoro::Task<cloud::DocumentSnapshot>&&);
template cloud::QuerySnapshot awaitTask(QCoro::Task<cloud::QuerySnapshot>&&);
template cloud::DocumentReference awaitTask(QCoro::Task<cloud::DocumentReference>&&);
template QString awaitTask(QCoro::Task<QString>&&);
template QByteArray awaitTask(QCoro::Task<QByteArray>&&);
}  // namespace torvel::testing

void AppFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    torvel::setAssetsFolder(QStringLiteral(TORVEL_SOURCE_ASSETS));
    // The theme is applied to the application object, which outlives each test, so it is applied
    // once per process.
    static bool themed = false;
    if (!themed) {
        platform::toolkit::Theme::apply(*qApp, QStringLiteral(TORVEL_SOURCE_ASSETS));
        themed = true;
    }
    openDesktop(m_dir.path());
}

void AppFixture::TearDown() {
    closeDesktop();
}

// The new desktop keeps its preferences and data in its own subfolder, apart from the first one's.
void AppFixture::openAnotherDesktop(const QString& name) {
    closeDesktop();
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(name));
    openDesktop(m_dir.filePath(name));
}

void AppFixture::openDesktop(const QString& folder) {
    const QDir root(folder);
    // The preferences folder is set before Localization reads Preferences::instance, so the saved
    // language comes from this desktop.
    platform::plugins::Preferences::setInstanceFolder(root.filePath("preferences"));
    m_localization = std::make_unique<platform::toolkit::Localization>(
        QStringLiteral(TORVEL_SOURCE_ASSETS "/translations"), platform::plugins::Preferences::instance());
    platform::toolkit::Localization::setInstance(m_localization.get());
    m_localization->apply();

    m_messenger = std::make_unique<platform::engine::Messenger>();
    // The module side must be registered, and the plugins added, before initializeApp calls
    // through the messenger.
    platform::plugins::setModuleMessenger(&m_messenger->moduleSide());
    auto settings = *platform::InstallationSettings::load(QString(), QString(), nullptr);
    settings.setValue("superAdminEmail", kSuperAdmin);
    settings.setValue("webHost", "torvel.example");
    // configureSettings may change the settings before the backend opens with them.
    configureSettings(settings);
    m_backend = platform::cloud::EmbeddedBackend::openAt(root.filePath("data"), settings);
    ASSERT_TRUE(m_backend->isOpen()) << m_backend->openError().toStdString();
    auto* host = &m_messenger->hostSide();
    m_plugins.push_back(std::make_unique<platform::plugins::CloudAuthPlugin>(host, m_backend));
    m_plugins.push_back(std::make_unique<platform::plugins::CloudStorePlugin>(host, m_backend));
    m_plugins.push_back(std::make_unique<platform::plugins::CloudCorePlugin>(host, m_backend));
    m_plugins.push_back(std::make_unique<platform::plugins::UrlLauncherPlugin>(host));
    m_plugins.push_back(std::make_unique<platform::plugins::PermissionsPlugin>(host));
    await(cloud::CloudApp::instance().initializeApp());
    await(cloud::Auth::instance().fetchCurrentUser());

    m_navigator = std::make_unique<platform::toolkit::Navigator>();
    m_navigator->resize(800, 600);
    platform::toolkit::setNavigatorKey(m_navigator.get());
    m_navigator->show();
}

void AppFixture::closeDesktop() {
    platform::toolkit::setNavigatorKey(nullptr);
    // The navigator and its deferred deletions go first, so screens are destroyed while plugins
    // and the backend still exist.
    m_navigator.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    m_plugins.clear();
    m_backend.reset();
    platform::plugins::setModuleMessenger(nullptr);
    platform::toolkit::Localization::setInstance(nullptr);
    m_localization.reset();
    // Returns the layout direction to left-to-right so that a right-to-left locale set by one test
    // does not carry into the next.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

QString AppFixture::addAccount(const QString& email) {
    cloud::User user = await(cloud::Auth::instance().createUser(email, kPassword));
    // Signs out right after creating the account, so the new account is not left signed in.
    await(cloud::Auth::instance().signOut());
    return user.uid;
}

void AppFixture::addDocument(const std::string& collection, cloud::EncodableMap data) {
    await(cloud::Store::instance().collection(collection).add(std::move(data)));
}

void AppFixture::setDocument(const std::string& path, cloud::EncodableMap data) {
    await(cloud::Store::instance().doc(path).set(std::move(data)));
}

bool AppFixture::signedIn() {
    return await(cloud::Auth::instance().fetchCurrentUser()).has_value();
}

bool AppFixture::savesReachedServer() {
    std::optional<cloud::SyncStatus> status;
    QObject context;
    auto listening = cloud::Store::instance().listenSyncStatus(
        &context, [&](const cloud::SyncStatus& now) { status = now; });
    // Returns false if waitFor gives up before the count of waiting saves reaches zero.
    const bool reached = testsupport::waitFor([&] { return status && status->waiting == 0; });
    // The listener is removed before context is destroyed at the end of the scope.
    listening.remove();
    return reached;
}

void AppFixture::signOutOnceSaved() {
    ASSERT_TRUE(savesReachedServer()) << "saves of the user signed in never reached the server";
    await(cloud::Auth::instance().signOut());
}

QWidget* AppFixture::current() {
    m_navigator->finishTransitions();
    return m_navigator->currentScreen();
}

QString AppFixture::messageText() {
    auto* bar = platform::toolkit::MessageBar::of(m_navigator.get());
    return bar != nullptr && bar->isShowing() ? bar->text() : QString();
}

QString AppFixture::readMessage() {
    auto* bar = platform::toolkit::MessageBar::of(m_navigator.get());
    if (bar == nullptr || !bar->isShowing())
        return QString();
    const QString text = bar->text();
    auto* close = bar->findChild<QToolButton*>(QStringLiteral("messageBarClose"));
    // Dismisses the message with its close button when one is shown; otherwise it moves a manual
    // clock to the hide time, or waits up to three default durations for the message to hide or be
    // replaced.
    if (close != nullptr && close->isVisibleTo(bar)) {
        QTest::mouseClick(close, Qt::LeftButton);
    } else if (auto* clock =
                   dynamic_cast<platform::toolkit::ManualClock*>(platform::toolkit::Clock::installed());
               clock != nullptr && bar->hideAt().isValid()) {
        clock->set(bar->hideAt());
    } else {
        const QDateTime hideAt = bar->hideAt();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isShowing() || bar->hideAt() != hideAt; },
                                    platform::toolkit::Message::kDefaultDurationMs * 3))
            << "a message that never goes: " << text.toStdString();
    }
    return text;
}

QString AppFixture::latestMessage() {
    auto* bar = platform::toolkit::MessageBar::of(m_navigator.get());
    // Reads away up to 20 queued messages, then returns the one left showing.
    for (int read = 0; bar != nullptr && bar->queued() > 0 && read < 20; ++read)
        readMessage();
    return messageText();
}
