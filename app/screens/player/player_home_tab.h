#pragma once
// The first tab of the player app: the gym's header, the advertisement strip, the player's newest course
// as a live card (days left, expiry banner, progress figure, program sheet) and the quick cards that lead
// to the Diet and Supplements tabs. It keeps the course's exercise videos on the device, one sync at a
// time.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/screens/player/ads_banner_widget.h"
#include "app/screens/player/player_rules.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace torvel {

class CourseBar;
class ExpiryBanner;
class ProgressRing;
class TappableFrame;

namespace kit {
class IconTextButton;
}

class PlayerHomeTab : public QWidget {
    Q_OBJECT
  public:
    PlayerHomeTab(QString playerId, player::PlayerBrand brand, std::function<void(int)> selectTab,
                  QWidget* parent = nullptr);
    ~PlayerHomeTab() override;

    void setBrand(const player::PlayerBrand& brand);
    // The shell drew again (a tab switch, new gym data): the course area is drawn anew from the time now,
    // and a re-armed expiry dialog comes back with its sound.
    void rebuildCourseArea();
    AdsBannerWidget* ads() const { return m_ads; }
    const player::CourseFigures& figures() const { return m_figures; }
    qint64 shownDaysLeft() const { return m_daysLeft; }
    bool hasCourse() const { return !m_programId.isEmpty(); }
    bool expiryDialogShown() const { return m_expiryDialogShown; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> fetchPlayerAndBranchData();
    void onCourse(const cloud::QuerySnapshot& snapshot);
    void onDays(const cloud::QuerySnapshot& snapshot);
    // Days left, the banner, the expiry dialog and the video sync, from `now`.
    void drawCourseArea(const QDateTime& now);
    QCoro::Task<> printProgramSheet();
    void showExpiryDialogIfNeeded(qint64 daysLeft);
    QCoro::Task<> playAlertSound();
    QCoro::Task<> syncActiveCourseVideos();
    void selectTab(player::Tab tab);
    void retranslate();
    void applyScale();
    void updateExpiryBanner();

    QString m_playerId;
    player::PlayerBrand m_brand;
    std::function<void(int)> m_selectTab;
    cloud::ListenerRegistration m_courseQuery;
    cloud::ListenerRegistration m_dayQuery;

    QString m_programId;
    QString m_courseName;
    QString m_coachId;
    QDateTime m_start;
    qint64 m_duration = 30;
    qint64 m_trainingDays = 3;
    qint64 m_restDays = 1;
    qint64 m_daysLeft = 0;
    bool m_ended = false;
    bool m_courseLoaded = false;
    player::CourseFigures m_figures;
    bool m_expiryDialogShown = false;
    // The tab's sound player: set once the alert was asked to play, so that closing the tab stops it.
    bool m_alertPlayed = false;
    bool m_syncRunning = false;
    bool m_syncAgain = false;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_brandName = nullptr;
    QPointer<AdsBannerWidget> m_ads;
    QLabel* m_courseHeading = nullptr;
    ExpiryBanner* m_expiry = nullptr;
    TappableFrame* m_courseCard = nullptr;
    QLabel* m_courseTitle = nullptr;
    QPushButton* m_sheetButton = nullptr;
    QLabel* m_daysLine = nullptr;
    ProgressRing* m_percent = nullptr;
    QLabel* m_totalLine = nullptr;
    CourseBar* m_bar = nullptr;
    QLabel* m_noCourse = nullptr;
    QLabel* m_plansHeading = nullptr;
    kit::IconTextButton* m_dietCard = nullptr;
    kit::IconTextButton* m_supplementsCard = nullptr;
    QWidget* m_quickFiller = nullptr;
    QPixmap m_logoPixmap;
    QColor m_pageColor;  // the background the page was last given
};

}  // namespace torvel
