#pragma once
// The staff view of one player: his photo, name and body figures (editable by the coach), sign-in
// e-mail, the coach's notes, the current course with its progress ring and printed sheet, and the doors
// to every tool about him. The administrator and the gym owner open it read-only. It follows the player's
// document live; the coach can delete the player with everything that belongs to him.

#include <qcoro/qcorotask.h>
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/models/player_model.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace torvel {

class AppBar;
class CourseRing;

// The player's current course: its title, a ring of the ticked share and the print button. It follows
// the player's programs and the chosen program's days by itself.
class CurrentCourseCard : public QFrame {
    Q_OBJECT
  public:
    CurrentCourseCard(QString playerId, QWidget* parent = nullptr);

    void setPrinting(bool printing);
    void applyScale(double scale);
    // Chooses again against the clock of this moment.
    void refresh();

  signals:
    void printRequested(const QString& programId, const cloud::EncodableMap& program);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void programsArrived(const cloud::QuerySnapshot& snapshot);
    void followDays(const std::string& programId);
    void rebuild();

    QString m_playerId;
    cloud::ListenerRegistration m_programs;
    cloud::ListenerRegistration m_days;
    std::string m_followedProgram;
    std::optional<std::vector<cloud::DocumentSnapshot>> m_programDocs;
    std::optional<std::vector<cloud::DocumentSnapshot>> m_dayDocs;
    bool m_printing = false;
    double m_scale = 1.0;

    QStackedWidget* m_stack = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_loadingBar = nullptr;
    QLabel* m_heading = nullptr;
    QToolButton* m_print = nullptr;
    QWidget* m_printSpinner = nullptr;
    QLabel* m_titleChip = nullptr;
    CourseRing* m_ring = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_progressLine = nullptr;
};

class PlayerProfileScreen : public QWidget {
    Q_OBJECT
  public:
    PlayerProfileScreen(models::PlayerModel player, bool readOnly, bool canManageWorkouts,
                        bool canManageDiets, bool canManageSupplements, QWidget* parent = nullptr);

    // The top bar takes the colour of the home of the role that opened the page.
    void setBarColor(const QColor& color);
    QColor barColor() const;

    double currentWeight() const { return m_currentWeight; }
    double currentHeight() const { return m_currentHeight; }
    qint64 currentAge() const { return m_currentAge; }
    bool isPrinting() const { return m_isPrinting; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildContent();
    void retranslate();
    void applyScale();
    void snapshotArrived(const cloud::DocumentSnapshot& snapshot);
    void refreshFigures();
    QCoro::Task<> updatePlayerField(QString key, cloud::EncodableValue value);
    QCoro::Task<> showEditDialog(QString titleKey, QString key, QString current, bool isInteger);
    QCoro::Task<> showEditNotesDialog(QString notes);
    QCoro::Task<> printCurrentProgram(QString programId, cloud::EncodableMap program);
    QCoro::Task<> deletePlayer();
    void open(QWidget* page);
    QWidget* buildSection(const QString& objectName, const char* titleKey, const QList<QWidget*>& cards);
    QPushButton* buildSmallActionCard(const QString& objectName, const QColor& color, bool outlined,
                                      const char* labelKey);

    models::PlayerModel m_player;
    bool m_readOnly;
    bool m_canManageWorkouts;
    bool m_canManageDiets;
    bool m_canManageSupplements;
    double m_currentWeight;
    double m_currentHeight;
    qint64 m_currentAge;
    bool m_isPrinting = false;
    double m_scale = 0.0;
    cloud::DocumentSnapshot m_doc;
    cloud::ListenerRegistration m_listener;

    AppBar* m_bar = nullptr;
    QToolButton* m_delete = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_noData = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_photo = nullptr;
    QLabel* m_name = nullptr;
    QPushButton* m_weightBadge = nullptr;
    QPushButton* m_heightBadge = nullptr;
    QPushButton* m_ageBadge = nullptr;
    QLabel* m_goal = nullptr;
    QLabel* m_goalFlag = nullptr;
    QLabel* m_loginTitle = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLabel* m_email = nullptr;
    QToolButton* m_copyEmail = nullptr;
    QFrame* m_notesCard = nullptr;
    QLabel* m_notesTitle = nullptr;
    QToolButton* m_editNotes = nullptr;
    QLabel* m_notes = nullptr;
    CurrentCourseCard* m_course = nullptr;
    QList<QPair<QLabel*, const char*>> m_sectionTitles;
    QList<QPair<QPushButton*, const char*>> m_actionCards;
    QString m_loadedPhoto;
};

}  // namespace torvel
