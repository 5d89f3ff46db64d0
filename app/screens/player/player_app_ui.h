#pragma once
// The frame of the player app: the gym's colours, logo and name, the tabs the gym's switches allow (Home,
// Workout, Diet, Supplements, Profile), all kept alive, one shown at a time under a bottom navigation bar.
// Home has no top bar; every other tab shows the gym's bar.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/screens/player/player_rules.h"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace torvel {

class PlayerHomeTab;

class PlayerAppUI : public QWidget {
    Q_OBJECT
  public:
    PlayerAppUI(QString playerId, player::EncodableMap tenantData, QWidget* parent = nullptr);

    QString playerId() const { return m_playerId; }
    // A new reading of the gym's document: re-brands and rebuilds the tab list, keeping the position.
    void setTenantData(const player::EncodableMap& tenantData);
    const player::PlayerBrand& brand() const { return m_brand; }

    // Makes the tab at `position` among the shown tabs current; a position past the last shows Home.
    void selectTab(int position);
    int selectedPosition() const { return m_selected; }
    player::Tab currentTab() const;
    QList<player::Tab> tabs() const { return m_tabs; }
    QWidget* tabWidget(player::Tab tab) const { return m_pages.value(int(tab)); }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* createTab(player::Tab tab);
    void rebuild();
    void retranslate();
    void applyScale();

    QString m_playerId;
    player::EncodableMap m_tenantData;
    player::PlayerBrand m_brand;
    QList<player::Tab> m_tabs;
    int m_selected = 0;

    QWidget* m_appBar = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_brandName = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_navBar = nullptr;
    QHBoxLayout* m_navRow = nullptr;
    QHash<int, QWidget*> m_pages;
    QHash<int, QToolButton*> m_navButtons;
    QPixmap m_logoPixmap;
};

}  // namespace torvel
