#pragma once
// The gym owner's home. It follows the gym document whose `email` is the signed-in owner's, painted in
// the gym's colours, with three tabs: home (people counts, quota cards, branch count), branches (each
// opens the branch's page) and reports. It never signs the owner out by itself: a missing gym shows an
// error page, a suspended gym (isActive false) a suspended page, each with a sign-out button, and the page
// follows the document back and forth.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/screens/gym/gym_widgets.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace torvel {

class AppBar;
class ReportsScreen;
namespace kit {
class BottomNav;
}  // namespace kit

class GymDashboardScreen : public QWidget {
    Q_OBJECT
  public:
    enum class Page { Loading, NoAccount, Suspended, Normal };

    explicit GymDashboardScreen(QWidget* parent = nullptr);
    ~GymDashboardScreen() override;

    Page page() const { return m_page; }
    int selectedTab() const { return m_tab; }
    void selectTab(int tab);
    QString gymId() const { return m_gymId; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void gymArrived(const cloud::QuerySnapshot& snapshot);
    void showPage(Page page);
    QWidget* buildLoadingPage();
    QWidget* buildNoAccountPage();
    QWidget* buildSuspendedPage();
    QWidget* buildNormalPage();
    void applyGym();
    void buildHomeTab();
    void buildBranchesTab();
    void relayout();
    void paintTabs();
    void applyScale();
    void applySuspendedScale();
    void alignTitle();
    void retranslate();
    QCoro::Task<> loadPeopleCounts(QPointer<gym::StatTile> tile, cloud::Query query);
    void openBranch(const QString& branch);
    void openMessaging();
    void logout();

    QString m_email;
    QString m_gymId;
    cloud::EncodableMap m_gym;
    gym::BrandColors m_colors = gym::BrandColors::defaults();
    cloud::ListenerRegistration m_listener;
    Page m_page = Page::Loading;
    int m_tab = 0;
    double m_scale = 1.0;
    bool m_leaving = false;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_noAccountTitle = nullptr;
    QLabel* m_noAccountText = nullptr;
    QLabel* m_suspendedIcon = nullptr;
    QLabel* m_suspendedText = nullptr;
    AppBar* m_noAccountBar = nullptr;
    QPushButton* m_suspendedLogout = nullptr;
    QWidget* m_suspendedPage = nullptr;
    AppBar* m_bar = nullptr;
    QLabel* m_logo = nullptr;
    QToolButton* m_messaging = nullptr;
    QStackedWidget* m_tabs = nullptr;
    QWidget* m_homeContent = nullptr;
    QLabel* m_ownerAvatar = nullptr;
    QLabel* m_ownerName = nullptr;
    QGridLayout* m_homeGrid = nullptr;
    QList<QWidget*> m_homeTiles;
    QWidget* m_branchesContent = nullptr;
    QVBoxLayout* m_branchesColumn = nullptr;
    QGridLayout* m_branchGrid = nullptr;
    QList<QWidget*> m_branchCards;
    QPointer<ReportsScreen> m_reports;
    kit::BottomNav* m_nav = nullptr;
};

}  // namespace torvel
