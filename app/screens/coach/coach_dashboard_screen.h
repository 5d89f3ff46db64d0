#pragma once
// The coach's home, the root route while a coach is signed in. It loads the coach's staff record and gym
// once (branding and the coach's three rights), guards the session (the coach is signed out as soon as his
// staff record goes or is frozen), follows his pending help requests (an alert sound, a desktop notice and
// a red notice for every request less than two minutes old, a bell with their number, a sheet to mark
// them done), clears his requests older than twelve hours, and holds four tabs under a bottom bar: home,
// players, exercise library and his own profile.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/screens/coach/coach_rules.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace platform::toolkit {
class MessageBar;
}

namespace torvel {

class AppBar;
class CoachPlayersTab;

namespace kit {
class FloatingButton;
}

class CoachDashboardScreen : public QWidget {
    Q_OBJECT
  public:
    enum class Page { Busy, Loading, Shell };

    explicit CoachDashboardScreen(QWidget* parent = nullptr);
    ~CoachDashboardScreen() override;

    Page page() const { return m_page; }
    int selectedTab() const { return m_selectedTab; }
    void selectTab(int tab);
    QString coachUid() const { return m_uid; }
    QString coachEmail() const { return m_email; }
    const coach::StartUpData& startUpData() const { return m_data; }
    int pendingRequests() const { return m_pendingCount; }
    // The players tab's search text, lower-cased.
    QString searchQuery() const { return m_searchQuery; }

    // Opens the sheet of pending help requests (the bell's and the notice's action).
    void showNotificationsSheet();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showPage(Page page);
    QWidget* buildShell();
    void applyLook();
    void relayout();
    void retranslate();
    void rebuildTab(int tab);
    void updateFloatingButton();
    void updateBell();

    QCoro::Task<> loadInitialData();
    QCoro::Task<> saveCoachToken();
    void setupSecurityListener();
    QCoro::Task<> signOutOnGuard();
    void setupForegroundNotifications();
    QCoro::Task<> setupInteractedMessage();

    void listenToIncomingRequests();
    void requestsArrived(const cloud::QuerySnapshot& snapshot);
    QCoro::Task<> triggerAlert(cloud::EncodableMap request);
    void showNotice(const QString& text);
    QCoro::Task<> completeHelpRequest(QString id, QPointer<QWidget> sheet);
    QCoro::Task<> cleanupExpiredRequests();

    QString m_uid;
    QString m_email;
    int m_selectedTab = 0;
    QString m_searchQuery;
    bool m_isLoading = true;
    bool m_isLoggingOut = false;
    coach::StartUpData m_data = coach::StartUpData::defaults();
    Page m_page = Page::Loading;
    double m_scale = 1.0;
    int m_pendingCount = 0;

    cloud::ListenerRegistration m_securitySubscription;
    cloud::ListenerRegistration m_requestsSubscription;

    QStackedWidget* m_pages = nullptr;
    AppBar* m_bar = nullptr;
    QLabel* m_logo = nullptr;
    QToolButton* m_bell = nullptr;
    QLabel* m_bellBadge = nullptr;
    QWidget* m_tabsHolder = nullptr;
    QHBoxLayout* m_tabsRow = nullptr;
    QStackedWidget* m_tabs = nullptr;
    CoachPlayersTab* m_playersTab = nullptr;
    QList<QToolButton*> m_nav;
    kit::FloatingButton* m_fab = nullptr;
};

}  // namespace torvel
