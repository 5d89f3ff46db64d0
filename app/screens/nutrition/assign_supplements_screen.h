#pragma once
// The coach's editor of one supplement plan for one player: supplements with a name, a dose and a timing,
// a duration and notes. The twin of the diet editor: the quota tested on opening and on saving, a local
// draft per player offered back, copies of an earlier plan (given, or the player's newest), and a save
// that writes a new `supplements` document counted against the gym's quota, then closes.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/models/supplement_item.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace torvel {

class AppBar;

namespace nutrition {

class AssignSupplementsScreen : public QWidget {
    Q_OBJECT
  public:
    AssignSupplementsScreen(QString playerId, QString playerName,
                            std::optional<QString> sourcePlanId = std::nullopt, QWidget* parent = nullptr);
    ~AssignSupplementsScreen() override;

    bool isQuotaChecking() const { return m_quotaChecking; }
    bool isBlocked() const { return m_blocked; }
    QString blockMessage() const { return m_blockMessage; }
    bool isBusy() const { return m_busy; }
    const QList<models::SupplementItem>& items() const { return m_items; }
    const QDateTime& startDate() const { return m_startDate; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> checkQuota();
    QCoro::Task<> checkAndLoadDraft();
    QCoro::Task<> copySupplementFromId(QString planId);
    QCoro::Task<> loadLastPlan();
    QCoro::Task<> savePlan();
    void addItem();
    void removeItem(int position);
    void saveDraft();
    void clearDraft();
    void rebuildItems();
    void refresh();
    void updateEndDate();
    void applyScale();
    void retranslate();

    QString m_playerId;
    QString m_playerName;
    std::optional<QString> m_sourcePlanId;
    QDateTime m_startDate;
    QList<models::SupplementItem> m_items;
    bool m_quotaChecking = true;
    bool m_blocked = false;
    QString m_blockMessage;
    QString m_blockKey;
    qint64 m_blockMax = 0;
    bool m_busy = false;
    bool m_filling = false;
    double m_scale = 0.0;
    bool m_tablet = false;

    AppBar* m_bar = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_lockPage = nullptr;
    QLabel* m_lockIcon = nullptr;
    QLabel* m_lockTitle = nullptr;
    QLabel* m_lockText = nullptr;
    QPushButton* m_lockBack = nullptr;
    QWidget* m_formPage = nullptr;
    QWidget* m_form = nullptr;
    QPushButton* m_copyLast = nullptr;
    QWidget* m_durationBox = nullptr;
    QLabel* m_durationLabel = nullptr;
    QLineEdit* m_duration = nullptr;
    QLabel* m_endDate = nullptr;
    QWidget* m_itemsBox = nullptr;
    QVBoxLayout* m_itemColumn = nullptr;
    QPushButton* m_addItem = nullptr;
    QLabel* m_notesLabel = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_save = nullptr;
};

}  // namespace nutrition
}  // namespace torvel
