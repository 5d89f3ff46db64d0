#pragma once
// The player's home route. It follows the player's document (found by the signed-in account's e-mail)
// and his gym's document live and shows the page that fits: a spinner, the frozen page, an error page with
// sign-out, or the gym-branded tab shell. The same live query guards the session: when the document goes
// away or is switched inactive, the player is signed out and the sign-in screen becomes the only route.
// It also stores the device's push token and turns received push messages into a message dialog.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/screens/player/player_app_ui.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QPushButton;
class QToolButton;
class QStackedLayout;

namespace platform::plugins {
class RemoteMessage;
}

namespace torvel {

class Spinner;

class PlayerMainScreen : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerMainScreen(QWidget* parent = nullptr);

    // Which page shows, for tests and the screen table.
    enum class Page { Loading, NoPlayer, Frozen, NoGym, Shell };
    Page page() const { return m_page; }
    PlayerAppUI* shell() const { return m_shell; }

    // Shows a received push message as the message dialog on the root navigator.
    static void showAdminMessageDialog(const platform::plugins::RemoteMessage& message);

  public slots:
    void signOut();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void setupSecurityListener();
    void onPlayers(const cloud::QuerySnapshot& players);
    void followTenant(const QString& tenantId);
    void showPage(Page page);
    QCoro::Task<> endSession();
    QCoro::Task<> savePlayerToken();
    QCoro::Task<> updateTokenInDatabase(QString token);
    QCoro::Task<> setupNotificationInteraction();
    QWidget* buildFrozenScreen();
    QWidget* buildErrorPage();
    void retranslate();
    void applyScale();

    std::optional<cloud::User> m_user;
    cloud::ListenerRegistration m_playerQuery;
    cloud::ListenerRegistration m_tenantView;
    QString m_playerId;
    QString m_tenantId;
    Page m_page = Page::Loading;
    QString m_errorKey;
    bool m_leaving = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    Spinner* m_loadingSpinner = nullptr;
    QWidget* m_frozen = nullptr;
    QLabel* m_frozenIcon = nullptr;
    QLabel* m_frozenText = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QToolButton* m_errorSignOut = nullptr;
    QPointer<PlayerAppUI> m_shell;
};

}  // namespace torvel
