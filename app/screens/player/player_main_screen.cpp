/*
 * Drives the player's home route from two live cloud listeners: a query for the player document
 * whose e-mail matches the signed-in account, and, once that document names a tenant, a view of
 * the tenant document. Each snapshot ends in showPage, which switches a stacked layout among a
 * spinner page (red while a missing player is signed out), a frozen page, an error page with
 * sign-out, and a PlayerAppUI shell built from the tenant data. endSession is guarded by m_leaving
 * so it runs once: it drops both listeners, signs out and replaces all routes with the sign-in
 * screen, and snapshots arriving after it starts are ignored. Alongside this, the screen stores
 * the device's push token and turns push messages into a dialog.
 */
#include "app/screens/player/player_main_screen.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/screens/common/login_screen.h"
#include "app/screens/common/session_end.h"
#include "app/screens/player/player_account_deletion.h"
#include "app/screens/player/player_app_ui.h"
#include "app/screens/player/player_rules.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/offline_sign.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/sign_out_guard.h"
#include "app/utils/spinner.h"
#include "platform/plugins/push_client/push_client.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using platform::plugins::PushClient;
using platform::plugins::RemoteMessage;

namespace {

// Returns the label written to the player's "platform" field, chosen at compile time; any build
// that is neither Windows nor macOS reports the Linux label.
QString platformName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("TargetPlatform.windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("TargetPlatform.macOS");
#else
    return QStringLiteral("TargetPlatform.linux");
#endif
}

}  // namespace

// m_user is read once here; the listener and every token write use this snapshot of the signed-in
// account, and a null user means no listener and no token work at all.
PlayerMainScreen::PlayerMainScreen(QWidget* parent)
    : QWidget(parent), m_user(cloud::Auth::instance().currentUser()) {
    setObjectName(QStringLiteral("playerMainScreen"));
    toolkit::Navigator::setBackAllowed(this, false);
    // The offline sign over whichever page shows.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* sign = new kit::OfflineSign(this);
    leaveWhenSessionEnds(sign);
    column->addWidget(sign);
    // The stack takes all remaining height (stretch 1) below the offline sign, which keeps only
    // its own height.
    m_stack = new QStackedLayout;
    column->addLayout(m_stack, 1);

    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("playerLoadingPage"));
    kit::setPageBackground(m_loading, kit::white());
    auto* loadingColumn = new QVBoxLayout(m_loading);
    m_loadingSpinner = new Spinner(kit::blue(800), 40, m_loading);
    loadingColumn->addWidget(m_loadingSpinner, 0, Qt::AlignCenter);
    // The loading page is the first widget added, so it is the stack's current page until showPage
    // picks another.
    m_stack->addWidget(m_loading);

    m_frozen = buildFrozenScreen();
    m_stack->addWidget(m_frozen);
    m_error = buildErrorPage();
    m_stack->addWidget(m_error);

    // Texts and sizes are set once before the first page shows; changeEvent and resizeEvent
    // refresh them later.
    retranslate();
    applyScale();
    showPage(Page::Loading);

    if (!m_user) {
        // Nobody signed in: the sign-in screen takes this route's place.
        QTimer::singleShot(0, this, [self = QPointer<PlayerMainScreen>(this)] {
            if (auto* navigator = self ? toolkit::Navigator::of(self) : nullptr)
                navigator->pushAndRemoveAll(new LoginScreen());
        });
    } else {
        // setupSecurityListener dereferences m_user, so it must stay inside this branch; the
        // listener, the token save and token refreshes exist only for a signed-in user.
        setupSecurityListener();
        // Started without awaiting: the coroutine carries on by itself and checks its QPointer
        // after each wait.
        savePlayerToken();
        connect(&PushClient::instance(), &PushClient::tokenRefreshed, this,
                [this](const QString& token) { updateTokenInDatabase(token); });
    }
    // Runs for a signed-out screen too, so the message that launched the app can still open its
    // dialog.
    setupNotificationInteraction();
}

// Builds the page shown while a deactivated account is being signed out; applyScale sets the icon
// pixmap and fonts and retranslate sets the text, so both must run after this.
QWidget* PlayerMainScreen::buildFrozenScreen() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("playerFrozenPage"));
    kit::setPageBackground(page, kit::blueGrey(900));
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    m_frozenIcon = new QLabel(page);
    m_frozenIcon->setObjectName(QStringLiteral("frozenIcon"));
    m_frozenIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_frozenIcon);
    m_frozenText = new QLabel(page);
    m_frozenText->setObjectName(QStringLiteral("accountFrozenText"));
    m_frozenText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_frozenText);
    column->addWidget(new Spinner(kit::white(), 32, page), 0, Qt::AlignCenter);
    column->addStretch();
    return page;
}

// Builds the error page; its text comes from m_errorKey in retranslate, and its button calls
// signOut, which asks readyToSignOut before ending the session.
QWidget* PlayerMainScreen::buildErrorPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("playerErrorPage"));
    kit::setPageBackground(page, kit::white());
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    m_errorText = new QLabel(page);
    m_errorText->setObjectName(QStringLiteral("playerErrorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    column->addWidget(m_errorText);
    m_errorSignOut = new QToolButton(page);
    m_errorSignOut->setObjectName(QStringLiteral("signOutButton"));
    m_errorSignOut->setCursor(Qt::PointingHandCursor);
    connect(m_errorSignOut, &QToolButton::clicked, this, &PlayerMainScreen::signOut);
    column->addWidget(m_errorSignOut, 0, Qt::AlignCenter);
    column->addStretch();
    return page;
}

// m_page is recorded before switching, so page() reports the request even when a Shell request
// finds no shell and the stack stays where it was.
void PlayerMainScreen::showPage(Page page) {
    m_page = page;
    switch (page) {
        case Page::Loading:
        case Page::NoPlayer:
            // NoPlayer reuses the loading page with a red spinner while the session ends; Loading
            // keeps it blue.
            m_loadingSpinner->setColor(page == Page::NoPlayer ? kit::red(500) : kit::blue(800));
            m_stack->setCurrentWidget(m_loading);
            break;
        case Page::Frozen:
            m_stack->setCurrentWidget(m_frozen);
            break;
        case Page::NoGym:
            // Retranslated here because callers set m_errorKey just before this call and the label
            // must show the new key.
            retranslate();
            m_stack->setCurrentWidget(m_error);
            break;
        case Page::Shell:
            if (m_shell)
                m_stack->setCurrentWidget(m_shell);
            break;
    }
    // Runs after the switch, so the shell is no longer the current widget when it is removed;
    // deleteLater defers deletion to the event loop, and m_shell is a QPointer cleared by hand
    // here.
    if (page != Page::Shell && m_shell) {
        // Any other page ends the shell and its tabs; the next one starts again at Home.
        m_stack->removeWidget(m_shell);
        m_shell->deleteLater();
        m_shell = nullptr;
    }
}

// Listens to one player document whose "email" equals the signed-in e-mail; with limit(1), a
// duplicate e-mail follows whichever matching document the store returns first.
void PlayerMainScreen::setupSecurityListener() {
    const std::string email = m_user->email.toStdString();
    m_playerQuery = cloud::Store::instance()
                        .collection("players")
                        .where("email", cloud::Op::Equal, email)
                        .limit(1)
                        .listen(
                            this, [this](const cloud::QuerySnapshot& players) { onPlayers(players); },
                            [self = QPointer<PlayerMainScreen>(this)](const cloud::CloudError& error) {
                                // Error handler: it can fire after the screen is gone, so it
                                // captures a QPointer instead of this.
                                qWarning().noquote()
                                    << "Player document listener: " + QString::fromUtf8(error.what());
                                if (!self)
                                    return;
                                // The guard cannot see the document any more: the page offers sign-out only.
                                self->m_errorKey = QStringLiteral("player_lookup_failed");
                                // The gym view is dropped as well so no tenant snapshot can put
                                // the shell back over the error page.
                                self->m_tenantView.remove();
                                self->showPage(Page::NoGym);
                            });
}

// Handles every snapshot of the player query, checking in order: leaving, missing document,
// inactive account, missing tenant, then a tenant change.
void PlayerMainScreen::onPlayers(const cloud::QuerySnapshot& players) {
    // Once endSession has started, later snapshots are ignored so they cannot switch pages behind
    // the sign-out.
    if (m_leaving)
        return;
    if (players.empty()) {
        // The player's document is gone (deleted by staff or by the player himself): sign out. A running
        // self-deletion still owes the account's own deletion and leaves by itself.
        showPage(Page::NoPlayer);
        if (!player::AccountDeletion::inProgress())
            endSession();
        return;
    }
    const auto& player = players.documents.front();
    const auto& active = player.get("isActive");
    // Only an explicit boolean false freezes the account; a missing or non-boolean isActive counts
    // as active, e.g. the string "false" leaves the player in.
    if (active.is<bool>() && !active.as<bool>()) {
        showPage(Page::Frozen);
        endSession();
        return;
    }
    m_playerId = QString::fromStdString(player.id);
    // Whitespace-only tenant ids count as empty, e.g. "  " leads to the no-gym page.
    const QString tenantId = player::textOf(player.data, "tenantId").trimmed();
    if (tenantId.isEmpty()) {
        // m_tenantId is cleared so a later valid tenant, even the same one as before, opens a new
        // view.
        m_tenantView.remove();
        m_tenantId.clear();
        m_errorKey = QStringLiteral("player_no_gym");
        showPage(Page::NoGym);
        return;
    }
    // A new view opens only when the tenant changed or the current view is not active, so repeated
    // player snapshots naming the same gym keep the running view.
    if (tenantId != m_tenantId || !m_tenantView.active())
        followTenant(tenantId);
}

// Starts a live view of the tenant document; each snapshot either updates the current shell or
// builds a new one, and a missing document or an error leads to the error page.
void PlayerMainScreen::followTenant(const QString& tenantId) {
    m_tenantId = tenantId;
    // An existing shell stays visible while the new gym loads; only a first load shows the
    // spinner.
    if (!m_shell)
        showPage(Page::Loading);
    m_tenantView = cloud::Store::instance()
                       .collection("tenants")
                       .doc(tenantId.toStdString())
                       .listen(
                           this,
                           [this](const cloud::DocumentSnapshot& tenant) {
                               // Same guard as in onPlayers: no page changes once sign-out has
                               // begun.
                               if (m_leaving)
                                   return;
                               if (!tenant.exists) {
                                   m_errorKey = QStringLiteral("player_gym_missing");
                                   showPage(Page::NoGym);
                                   return;
                               }
                               // The shell is reused only for the same player id; a different
                               // player document gets a fresh shell, so tab state never carries
                               // across players.
                               if (m_shell && m_shell->playerId() == m_playerId) {
                                   m_shell->setTenantData(tenant.data);
                               } else {
                                   // showPage(Loading) deletes the old shell first, so the new
                                   // shell replaces it instead of sitting beside it in the stack.
                                   if (m_shell)
                                       showPage(Page::Loading);
                                   m_shell = new PlayerAppUI(m_playerId, tenant.data, this);
                                   m_stack->addWidget(m_shell);
                               }
                               // Reached after every valid snapshot, so a gym that comes back
                               // after the error page shows a newly built shell again.
                               showPage(Page::Shell);
                           },
                           [self = QPointer<PlayerMainScreen>(this)](const cloud::CloudError& error) {
                               qWarning().noquote()
                                   << "Gym document listener: " + QString::fromUtf8(error.what());
                               if (!self)
                                   return;
                               // A failed gym view shows the same message as a missing gym.
                               self->m_errorKey = QStringLiteral("player_gym_missing");
                               self->showPage(Page::NoGym);
                           });
}

// Asks readyToSignOut with the current scale and ends the session only on a true answer from a
// screen that still exists. The lambda takes the QPointer as a parameter, which the coroutine
// frame keeps across the suspension.
void PlayerMainScreen::signOut() {
    [](QPointer<PlayerMainScreen> self) -> QCoro::Task<> {
        if (co_await readyToSignOut(self, ScaleContext::of(self).scale) && self)
            self->endSession();
    }(this);
}

// Runs at most once per screen: m_leaving is set before the first suspension, so a second call,
// from a later snapshot or the sign-out button, returns at once.
QCoro::Task<> PlayerMainScreen::endSession() {
    if (m_leaving)
        co_return;
    m_leaving = true;
    QPointer<PlayerMainScreen> self(this);
    // Both listeners are dropped before the sign-out wait, so no snapshot arrives while it runs.
    m_playerQuery.remove();
    m_tenantView.remove();
    // Sign-out errors are only logged and do not stop the route change below.
    try {
        co_await cloud::Auth::instance().signOut();
    } catch (const std::exception& error) {
        qWarning().noquote() << "Sign-out failed: " + QString::fromUtf8(error.what());
    }
    // The screen may be destroyed while sign-out is awaited, so self is checked before touching
    // it.
    if (!self)
        co_return;
    if (auto* navigator = toolkit::Navigator::of(self))
        navigator->pushAndRemoveAll(new LoginScreen());
}

// Asks for push permission, then fetches the token; a missing token or a destroyed screen stops
// here, and any exception is only logged.
QCoro::Task<> PlayerMainScreen::savePlayerToken() {
    QPointer<PlayerMainScreen> self(this);
    try {
        co_await PushClient::instance().requestPermission();
        const std::optional<QString> token = co_await PushClient::instance().getToken();
        if (!self || !token)
            co_return;
        self->updateTokenInDatabase(*token);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("❌ خطأ في حفظ توكن اللاعب: ") + QString::fromUtf8(error.what());
    }
}

// The token is taken by value so it outlives the caller's string across suspensions. The player
// document is looked up again by e-mail rather than through m_playerId, and nothing is written
// when none matches.
QCoro::Task<> PlayerMainScreen::updateTokenInDatabase(QString token) {
    if (!m_user)
        co_return;
    try {
        const std::string email = m_user->email.toStdString();
        auto query =
            cloud::Store::instance().collection("players").where("email", cloud::Op::Equal, email).limit(1);
        const cloud::QuerySnapshot players = co_await query.get();
        if (players.empty())
            co_return;
        // One update writes three fields: the token, the server's time of this write and the
        // build's platform label.
        cloud::EncodableMap fields{
            {cloud::EncodableValue(std::string("fcm_token")), token.toStdString()},
            {cloud::EncodableValue(std::string("last_active")), cloud::FieldValue::serverTimestamp()},
            {cloud::EncodableValue(std::string("platform")), platformName().toStdString()}};
        auto document = cloud::Store::instance().doc(players.documents.front().path);
        co_await document.update(std::move(fields));
    } catch (const std::exception& error) {
        qDebug().noquote() << "Player token update failed: " + QString::fromUtf8(error.what());
    }
}

// Shows the message that launched the app, if any, then subscribes to later messages; the
// subscriptions use self as context, so they end when the screen is destroyed.
QCoro::Task<> PlayerMainScreen::setupNotificationInteraction() {
    QPointer<PlayerMainScreen> self(this);
    try {
        const std::optional<RemoteMessage> initial = co_await PushClient::instance().getInitialMessage();
        if (!self)
            co_return;
        if (initial) {
            const RemoteMessage message = *initial;
            // Deferred to the next event-loop turn with its own copy of the message, since the
            // lambda runs after this coroutine's locals are gone.
            QTimer::singleShot(0, [message] { showAdminMessageDialog(message); });
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << "Launch message: " + QString::fromUtf8(error.what());
        // If the launch message cannot be read, no subscriptions are made.
        co_return;
    }
    if (!self)
        co_return;
    connect(&PushClient::instance(), &PushClient::messageOpenedApp, self,
            [](const RemoteMessage& message) { showAdminMessageDialog(message); });
    // A message received while the app is open shows the dialog only when it carries a
    // notification part; data-only messages are ignored.
    connect(&PushClient::instance(), &PushClient::messageReceived, self, [](const RemoteMessage& message) {
        if (message.notification)
            showAdminMessageDialog(message);
    });
}

// Static, so it works only through the navigator's root widget; with no root it does nothing.
void PlayerMainScreen::showAdminMessageDialog(const RemoteMessage& message) {
    QWidget* root = toolkit::navigatorKey();
    if (root == nullptr)
        return;
    const double width = root->width();
    // Narrow windows scale from a 400 px base, clamped to 0.85 to 1.2: width 340 gives 0.85, 480
    // gives 1.2, 500 gives 1.2 (1.25 clamped); 600 and wider use 1.0.
    const double scale = width < 600 ? std::clamp(width / 400.0, 0.85, 1.2) : 1.0;

    QString title =
        message.notification && message.notification->title ? *message.notification->title : QString();
    // Missing and empty titles both fall back to the translated default; the body below does the
    // same.
    if (title.isEmpty())
        title = toolkit::tr(QStringLiteral("notification_default_title"));
    QString body =
        message.notification && message.notification->body ? *message.notification->body : QString();
    if (body.isEmpty())
        body = toolkit::tr(QStringLiteral("notification_default_body"));
    QString image = message.data.value(QStringLiteral("image")).toString();
    // image_url wins over image whenever the key is present, even with an empty value, which then
    // leaves the dialog without a picture.
    if (message.data.contains(QStringLiteral("image_url")))
        image = message.data.value(QStringLiteral("image_url")).toString();
    const QString target = message.data.value(QStringLiteral("target_url")).toString();
    const QString adId = message.data.value(QStringLiteral("ad_id")).toString();
    // hasTarget decides whether the picture is clickable and whether the dialog offers Close and
    // View details or a single OK.
    const bool hasTarget = !target.isEmpty();

    auto* dialog = new toolkit::OverlayDialog(root, scale);
    dialog->setObjectName(QStringLiteral("adminMessageDialog"));
    // The dialog is deleted when it closes, taking its child widgets and the connections holding
    // mainAction with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = dialog->cardLayout();

    auto* titleRow = new QHBoxLayout();
    auto* titleLabel = new QLabel(player::shownText(title), dialog);
    titleLabel->setObjectName(QStringLiteral("messageTitle"));
    // Plain text, so message contents are never read as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(kit::px(18, scale));
    titleLabel->setFont(titleFont);
    titleRow->addWidget(titleLabel, 1);
    auto* close = new QPushButton(dialog);
    close->setObjectName(QStringLiteral("messageCloseIcon"));
    close->setFlat(true);
    close->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Close, kit::grey(600), kit::px(20, scale)));
    close->setIconSize(QSize(kit::px(20, scale), kit::px(20, scale)));
    close->setToolTip(toolkit::tr(QStringLiteral("btn_close")));
    close->setAccessibleName(close->toolTip());
    close->setStyleSheet(kit::textButtonStyle(kit::grey(600), scale));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    auto* divider = new QFrame(dialog);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(kit::css(kit::grey(300))));
    layout->addWidget(divider);

    // Shared by the picture and the details button: counts a click on the ad when an ad id is
    // present, closes the dialog and opens the target. It captures copies of target and adId.
    auto mainAction = [dialog, target, adId] {
        if (!adId.isEmpty()) {
            auto clicks = cloud::Store::instance().collection("ads").doc(adId.toStdString());
            // The increment runs as a detached coroutine that takes the document reference by
            // value, so it can finish after the dialog is gone; a failure is only logged.
            [](cloud::DocumentReference ad) -> QCoro::Task<> {
                try {
                    cloud::EncodableMap fields{{cloud::EncodableValue(std::string("notificationClicks")),
                                                cloud::FieldValue::increment(std::int64_t(1))}};
                    co_await ad.update(std::move(fields));
                } catch (const std::exception& error) {
                    qDebug().noquote() << "Click tracking error: " + QString::fromUtf8(error.what());
                }
            }(clicks);
        }
        dialog->accept();
        // The message dialog switches no tab: a "nav:" target is only logged.
        player::followLink(target, {}, nullptr, "Could not launch url: ");
    };

    // Without an image no picture row is added; the error icon stays as a placeholder until a
    // non-null pixmap arrives.
    if (!image.isEmpty()) {
        auto* picture = new QPushButton(dialog);
        picture->setObjectName(QStringLiteral("messageImage"));
        picture->setFlat(true);
        picture->setFixedHeight(kit::px(200, scale));
        picture->setMinimumWidth(kit::px(240, scale));
        picture->setIconSize(QSize(kit::px(320, scale), kit::px(200, scale)));
        picture->setIcon(QIcon(icons::imageError(kit::grey(500), kit::px(48, scale))));
        // A loaded pixmap is scaled to cover the 320 by 200 icon area with its aspect ratio kept;
        // a null result keeps the placeholder.
        loadImage(picture, image, [picture, scale](const QPixmap& pixmap) {
            if (!pixmap.isNull())
                picture->setIcon(QIcon(pixmap.scaled(picture->iconSize(), Qt::KeepAspectRatioByExpanding,
                                                     Qt::SmoothTransformation)));
        });
        if (hasTarget)
            QObject::connect(picture, &QPushButton::clicked, dialog, mainAction);
        layout->addWidget(picture);
    }

    auto* bodyLabel = new QLabel(player::shownText(body), dialog);
    bodyLabel->setObjectName(QStringLiteral("messageBody"));
    bodyLabel->setTextFormat(Qt::PlainText);
    bodyLabel->setWordWrap(true);
    bodyLabel->setAlignment(Qt::AlignCenter);
    QFont bodyFont = bodyLabel->font();
    bodyFont.setPixelSize(kit::px(16, scale));
    bodyLabel->setFont(bodyFont);
    layout->addWidget(bodyLabel);

    // With a target the button row holds a text Close and a filled View details, which runs
    // mainAction; without one, a single OK accepts.
    if (hasTarget) {
        auto* closeButton =
            new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_close"))), dialog);
        closeButton->setObjectName(QStringLiteral("messageCloseButton"));
        closeButton->setStyleSheet(kit::textButtonStyle(kit::grey(700), scale));
        QObject::connect(closeButton, &QPushButton::clicked, dialog, &QDialog::reject);
        auto* details =
            new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_view_details"))), dialog);
        details->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Open, kit::white(), kit::px(18, scale)));
        details->setObjectName(QStringLiteral("messageDetailsButton"));
        details->setStyleSheet(kit::filledButtonStyle(kit::orange(800), scale));
        QObject::connect(details, &QPushButton::clicked, dialog, mainAction);
        dialog->setButtons({closeButton, details});
    } else {
        auto* ok = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_ok"))), dialog);
        ok->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Tick, kit::white(), kit::px(18, scale)));
        ok->setObjectName(QStringLiteral("messageOkButton"));
        ok->setStyleSheet(kit::filledButtonStyle(kit::blue(900), scale));
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        dialog->setButtons({ok});
    }
    // open() shows the dialog window-modally and returns at once, so this function never blocks.
    dialog->open();
}

// Sets every translated text; an empty m_errorKey shows the no-gym message.
void PlayerMainScreen::retranslate() {
    m_frozenText->setText(toolkit::tr(QStringLiteral("account_frozen")));
    m_errorText->setText(toolkit::tr(m_errorKey.isEmpty() ? QStringLiteral("player_no_gym") : m_errorKey));
    kit::setShownText(m_errorSignOut, toolkit::tr(QStringLiteral("logout")));
}

// Rebuilds fonts, icon and button style from the current ScaleContext; the frozen icon is rendered
// at a pixel ratio of at least 2.
void PlayerMainScreen::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    m_frozenIcon->setPixmap(kit::lineGlyph(kit::LineGlyph::Snow, kit::accent(kit::Hue::Cyan, 200),
                                           kit::px(80, scale), qMax<qreal>(2.0, devicePixelRatioF())));
    QFont frozenFont = m_frozenText->font();
    frozenFont.setBold(true);
    frozenFont.setPixelSize(kit::px(24, scale));
    m_frozenText->setFont(frozenFont);
    kit::setTextColor(m_frozenText, kit::white());
    QFont errorFont = m_errorText->font();
    errorFont.setPixelSize(kit::px(16, scale));
    m_errorText->setFont(errorFont);
    m_errorSignOut->setStyleSheet(kit::filledButtonStyle(kit::red(700), scale));
}

// A language change retranslates and re-reads the application's layout direction; a direction
// change alone only re-reads the direction.
void PlayerMainScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        setLayoutDirection(QApplication::layoutDirection());
    QWidget::changeEvent(event);
}

// Scale depends on size, so each resize reapplies fonts, icon and button styles after the base
// handling.
void PlayerMainScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

}  // namespace torvel

#include "moc_player_main_screen.cpp"
