#pragma once
// The advertisement strip of the player's home tab: the active advertisements that target this player,
// highest priority first, one page at a time, advancing every 4 seconds. A tap counts a click on the ad
// and follows its target (a tab of the player app, or a web address). Takes no space without ads.

#include <QList>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/models/ad_model.h"
#include "app/screens/player/player_rules.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace torvel {

class AdsBannerWidget : public QWidget {
    Q_OBJECT
  public:
    AdsBannerWidget(player::EncodableMap playerDocument, QString branch, QColor primary,
                    player::TabSwitches switches, std::function<void(int)> selectTab,
                    QWidget* parent = nullptr);

    void setBrand(const QColor& primary, const player::TabSwitches& switches);
    const QList<models::AdModel>& ads() const { return m_ads; }
    int currentIndex() const { return m_page % std::max<qsizetype>(1, m_ads.size()); }
    // Moves to the next page, as the timer does.
    void advance();
    // Counts a click on the ad and follows its target.
    void handleAdClick(const models::AdModel& ad);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void onAds(const cloud::QuerySnapshot& snapshot);
    void showPage();
    void applyScale();

    player::EncodableMap m_player;
    QString m_branch;
    QColor m_primary;
    player::TabSwitches m_switches;
    std::function<void(int)> m_selectTab;
    cloud::ListenerRegistration m_query;
    QList<models::AdModel> m_ads;
    int m_page = 0;
    QTimer m_timer;
    QPushButton* m_card = nullptr;
    QWidget* m_markers = nullptr;
    QHBoxLayout* m_markerRow = nullptr;
    QHash<QString, QPixmap> m_pictures;
};

}  // namespace torvel
