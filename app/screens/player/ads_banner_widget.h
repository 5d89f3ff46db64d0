#pragma once
// The advertisement strip of the player's home tab: the active advertisements that target this player,
// highest priority first, one page at a time, advancing every 4 seconds. The pages follow a horizontal drag
// of the mouse or a finger and settle on the nearest page when it is let go. A tap counts a click on the ad
// and follows its target (a tab of the player app, or a web address). Takes no space without ads.

#include <QHash>
#include <QList>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "app/models/ad_model.h"
#include "app/screens/player/player_rules.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QPushButton;

namespace torvel {

class AdMarkers;
class AdPager;
class ImageCache;
class Spinner;

class AdsBannerWidget : public QWidget {
    Q_OBJECT
  public:
    // The last page a view of several ads reaches.
    static constexpr int kLastPage = 9999;

    AdsBannerWidget(player::EncodableMap playerDocument, QString branch, QColor primary,
                    player::TabSwitches switches, std::function<void(int)> selectTab,
                    QWidget* parent = nullptr);

    void setBrand(const QColor& primary, const player::TabSwitches& switches);
    const QList<models::AdModel>& ads() const { return m_ads; }
    int currentIndex() const { return m_page % std::max<qsizetype>(1, m_ads.size()); }
    int page() const { return m_page; }
    // The page marker that stands out (the current ad's, once its move has ended).
    int markedIndex() const;
    // How far the pages stand from their resting place, in pixels along the reading direction's x axis
    // (0 once they have settled).
    double pageOffset() const { return m_offset; }
    // Moves to the next page, as the timer does.
    void advance();
    // Counts a click on the ad and follows its target.
    void handleAdClick(const models::AdModel& ad);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    friend class AdPager;

    int pageCount() const { return m_ads.size() < 2 ? int(m_ads.size()) : kLastPage + 1; }
    // +1 when the next page lies to the right, -1 when right to left.
    int direction() const { return isRightToLeft() ? -1 : 1; }
    void onAds(const cloud::QuerySnapshot& snapshot);
    void dragBy(double dx);
    void settle();
    void slideFrom(double offset, int milliseconds, QEasingCurve curve);
    void paintPages(QPainter& painter, const QRect& area);
    QPixmap cardPicture(const models::AdModel& ad, const QSize& size, qreal ratio);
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
    double m_offset = 0.0;
    double m_dragStart = 0.0;  // the offset when the current drag began
    bool m_dragging = false;
    QVariantAnimation m_slide;
    QTimer m_timer;
    AdPager* m_card = nullptr;
    Spinner* m_spinner = nullptr;
    AdMarkers* m_markers = nullptr;
    ImageCache* m_images = nullptr;
    // Composed cards by picture address, for the one card size in use.
    QHash<QString, QPixmap> m_cards;
    QSize m_cardSize;
    qreal m_cardRatio = 1.0;
};

}  // namespace torvel
