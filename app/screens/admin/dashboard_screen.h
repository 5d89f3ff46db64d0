#pragma once
// The super administrator's home: four tabs behind a bottom navigation bar (platform statistics, the gym
// list, the billing calculator, advertisements), a top bar with the language switch and sign-out, and
// from the gym list: a gym's details, its editor, its deletion with everything tied to it, copying the
// owner's e-mail and adding a gym.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace torvel {

class PlatformStatsView;
namespace kit {
class FloatingButton;
class StatePage;
}  // namespace kit
class TenantListModel;
class TenantCardDelegate;

class DashboardScreen : public QWidget {
    Q_OBJECT
  public:
    enum Tab { StatisticsTab, SubscribersTab, ReportsTab, AdsTab, TabCount };

    explicit DashboardScreen(QWidget* parent = nullptr);
    ~DashboardScreen() override;

    int selectedTab() const { return m_tab; }
    TenantListModel* tenantList() const { return m_model; }
    PlatformStatsView* statistics() const { return m_stats; }
    // The billing and advertisement bodies exist only while their tab is shown; null otherwise.
    QWidget* reportsPage() const { return m_reportsPage; }
    QWidget* adsPage() const { return m_adsPage; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Selects a tab and shows its body.
    void onItemTapped(int index);
    QCoro::Task<> logout();
    // Shows the body of the selected tab, as the gym query's state allows.
    void buildBody();
    // Asks, then removes the gym and everything tied to it.
    QCoro::Task<> deleteTenantFully(QString tenantId);

    // Builds the billing or advertisement body when its tab is shown and drops the other one (with its
    // live queries), so each opening reads the gyms afresh.
    void keepTabPages();
    void openTenantQuery();
    void closeTenantQuery();
    void showQueryError();
    void onCardClicked(int row, int part);
    void openNewTenant();
    void updateCount();
    void retranslate();
    void applyScale();

    enum class QueryState { Waiting, Ready, Failed };

    // What the widgets were last styled for: a snapshot of the gyms changes none of it, so it restyles
    // nothing.
    struct Styled {
        double scale = 0;
        qreal ratio = 0;
        bool capped = false;
        bool arabic = false;
        int tab = -1;
        bool operator==(const Styled&) const = default;
    };

    int m_tab = StatisticsTab;
    QueryState m_queryState = QueryState::Waiting;
    std::optional<Styled> m_styled;
    std::optional<cloud::CloudError> m_failure;  // the gyms' listener's
    cloud::ListenerRegistration m_tenantQuery;

    QWidget* m_topBar = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_language = nullptr;
    QToolButton* m_signOut = nullptr;
    QWidget* m_bodyFrame = nullptr;
    QStackedWidget* m_body = nullptr;
    kit::StatePage* m_loading = nullptr;
    kit::StatePage* m_error = nullptr;
    PlatformStatsView* m_stats = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_searchHeader = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_listTitle = nullptr;
    QLabel* m_listCount = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QListView* m_list = nullptr;
    kit::StatePage* m_noResults = nullptr;
    QPointer<QWidget> m_reportsPage;
    QPointer<QWidget> m_adsPage;
    QWidget* m_navBar = nullptr;
    std::array<QToolButton*, TabCount> m_navItems{};
    kit::FloatingButton* m_addButton = nullptr;
    TenantListModel* m_model = nullptr;
    TenantCardDelegate* m_delegate = nullptr;
};

}  // namespace torvel
