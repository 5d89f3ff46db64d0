#pragma once
// The coach's editor of one diet plan for one player: free-text meals, a duration and notes. It tests the
// gym's diet quota when it opens and again when it saves, keeps the form as a local draft per player and
// offers it back, copies an earlier diet (given, or the player's newest), and saves a new `diets`
// document counted against the quota, then closes.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace torvel {

class AppBar;

namespace nutrition {

class AssignDietScreen : public QWidget {
    Q_OBJECT
  public:
    AssignDietScreen(QString playerId, QString playerName, std::optional<QString> sourceDietId = std::nullopt,
                     QWidget* parent = nullptr);
    ~AssignDietScreen() override;

    bool isQuotaChecking() const { return m_quotaChecking; }
    bool isBlocked() const { return m_blocked; }
    QString blockMessage() const { return m_blockMessage; }
    bool isBusy() const { return m_busy; }
    // The meal texts as typed, in screen order.
    QStringList mealTexts() const;
    const QDateTime& startDate() const { return m_startDate; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> checkQuota();
    QCoro::Task<> checkAndLoadDraft();
    QCoro::Task<> copyDietFromId(QString dietId);
    QCoro::Task<> loadLastDiet();
    QCoro::Task<> saveDietToFirestore();
    void addMeal();
    void removeMeal(int position);
    void saveDraft();
    void clearDraft();
    void setMeals(const QStringList& meals);
    void appendMealRow(const QString& text);
    void rebuildMealRows();
    void refresh();
    void updateEndDate();
    void applyScale();
    void retranslate();

    QString m_playerId;
    QString m_playerName;
    std::optional<QString> m_sourceDietId;
    QDateTime m_startDate;
    bool m_quotaChecking = true;
    bool m_blocked = false;
    QString m_blockMessage;
    QString m_blockKey;
    qint64 m_blockMax = 0;
    bool m_busy = false;
    bool m_filling = false;  // texts set by a load do not each save the draft
    double m_scale = 0.0;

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
    QVBoxLayout* m_mealColumn = nullptr;
    QList<QPlainTextEdit*> m_mealFields;
    QList<QLabel*> m_mealLabels;
    QList<QToolButton*> m_mealRemovers;
    QPushButton* m_addMeal = nullptr;
    QLabel* m_notesLabel = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_save = nullptr;
};

}  // namespace nutrition
}  // namespace torvel
