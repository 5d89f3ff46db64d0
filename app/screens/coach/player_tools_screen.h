#pragma once
// The staff tool page of one player, in two tabs: the calorie calculator, which estimates his daily
// energy needs and lets the coach approve one value as his calorie target, and his body measurements,
// dated sets of nine measures with the earlier sets below.

#include <qcoro/qcorotask.h>
#include <QMap>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/screens/coach/calorie_calculator.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QHBoxLayout;
class QTabWidget;
class QVBoxLayout;

namespace torvel {

class AppBar;

// The nine measures of a set: document key and label key, in the order of the form.
struct MeasureField {
    const char* key;
    const char* labelKey;
};
const std::vector<MeasureField>& measureFields();

// Adds a set of measurements (`date` set by the store); the texts are stored as typed. Throws on failure.
QCoro::Task<> saveMeasurementSet(QString playerId, QMap<QString, QString> values);

class PlayerToolsScreen : public QWidget {
    Q_OBJECT
  public:
    PlayerToolsScreen(QString playerId, qint64 age, double weight, double height, QString gender,
                      QWidget* parent = nullptr);

    // The top bar takes the colour of the home of the role that opened the page.
    void setBarColor(const QColor& color);
    QColor barColor() const;

    const std::vector<coach::CalorieResult>& results() const { return m_results; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* buildCalculatorTab();
    QWidget* buildMeasurementsTab();
    void retranslate();
    void applyScale();
    void calculateCalories();
    QCoro::Task<> saveTargetCalories(QString key, QString label, double kcal);
    void rebuildResults();
    void rebuildApproved();
    QCoro::Task<> saveMeasurements();
    void rebuildArchive();

    QString m_playerId;
    QString m_gender;
    double m_scale = 0.0;
    bool m_tablet = false;
    bool m_approving = false;
    bool m_savingMeasurements = false;
    std::vector<coach::CalorieResult> m_results;
    std::vector<QString> m_resultLabels;
    cloud::DocumentSnapshot m_playerDoc;
    std::optional<std::vector<cloud::DocumentSnapshot>> m_measurements;
    bool m_archiveFailed = false;
    cloud::ListenerRegistration m_playerListener;
    cloud::ListenerRegistration m_archiveListener;

    AppBar* m_bar = nullptr;
    QTabWidget* m_tabs = nullptr;
    QHBoxLayout* m_tabsRow = nullptr;
    // Calculator.
    QBoxLayout* m_calcLayout = nullptr;
    QWidget* m_approvedCard = nullptr;
    QLabel* m_approvedGlyph = nullptr;
    QLabel* m_approvedTitle = nullptr;
    QLabel* m_approvedGoal = nullptr;
    QLabel* m_approvedCalories = nullptr;
    QMap<QString, QLineEdit*> m_calcFields;
    QMap<QString, QLabel*> m_calcErrors;
    QMap<QString, QLabel*> m_calcLabels;
    QComboBox* m_sex = nullptr;
    QLabel* m_sexLabel = nullptr;
    QComboBox* m_activity = nullptr;
    QLabel* m_activityLabel = nullptr;
    QPushButton* m_calculate = nullptr;
    QWidget* m_resultsBox = nullptr;
    QVBoxLayout* m_resultsLayout = nullptr;
    // Measurements.
    QBoxLayout* m_measureLayout = nullptr;
    QLabel* m_newHeading = nullptr;
    QMap<QString, QLineEdit*> m_measureFields;
    QMap<QString, QLabel*> m_measureErrors;
    QMap<QString, QLabel*> m_measureLabels;
    QPushButton* m_saveMeasurements = nullptr;
    QLabel* m_archiveHeading = nullptr;
    QStackedWidget* m_archiveStack = nullptr;
    QLabel* m_archiveEmpty = nullptr;
    QLabel* m_archiveError = nullptr;
    QWidget* m_archiveList = nullptr;
    QVBoxLayout* m_archiveLayout = nullptr;
};

}  // namespace torvel
