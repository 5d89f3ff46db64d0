#pragma once
// The coach's editor for a new training course of one player: course length, training and rest days, and
// for every training day an ordered list of exercises from his library, with their sets, notes and groups
// (super sets, tri-sets, giant sets, circuits). It keeps a local draft per player, can start from a copy of
// a stored program, checks the gym's program quota and hands the course to the preview, which saves it.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/screens/training/program_rules.h"
#include "app/screens/training/program_store.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace torvel {
class AppBar;
}

namespace torvel::training {

struct ExerciseSetResult;
struct PickedExercise;

class CreateWorkoutScreen : public QWidget {
    Q_OBJECT
  public:
    // The widest the editor grows on wide windows, before the scale.
    static constexpr int kFormWidth = 720;

    explicit CreateWorkoutScreen(QString playerId, std::optional<QString> sourceProgramId = std::nullopt,
                                 QWidget* parent = nullptr);

    // What tests and the preview read of the builder's state.
    int currentDay() const { return m_currentDay; }
    const OrderedDays<DayEntries>& days() const { return m_days; }
    const OrderedDays<QString>& dayTitles() const { return m_dayTitles; }
    bool isSelectionMode() const { return m_isSelectionMode; }
    const QList<quint64>& selectedUids() const { return m_selected; }
    bool isQuotaBlocked() const { return m_isQuotaBlocked; }
    bool isCheckingQuota() const { return m_isCheckingQuota; }
    bool isLoading() const { return m_isLoading; }
    QDateTime startDate() const { return m_startDate; }
    CourseNumbers numbers() const;

    // The builder's operations, as its buttons run them.
    void selectDay(int index);
    void toggleSelection();
    void setTicked(quint64 uid, bool ticked);
    void groupSelection(const QString& type);
    void ungroupExercise(qint64 groupId);
    void deleteExercise(int position);
    void addExercises(const QList<PickedExercise>& picked);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> checkQuota();
    QCoro::Task<> checkAndLoadDraft();
    void saveDraft();
    void clearDraft();
    QCoro::Task<> copyProgramFromId(QString programId);
    QCoro::Task<> copyLastProgram();
    void fillFrom(const ProgramCopy& copy);
    QCoro::Task<> goToPreview();
    QCoro::Task<> openMultiSelectSheet();
    QCoro::Task<std::optional<PickedExercise>> pickExerciseFromSheet(QString title);
    QCoro::Task<std::optional<QList<PickedExercise>>> openPickerSheet(QString title, bool multi);
    QCoro::Task<std::optional<ExerciseSetResult>> openSetDialog(QString name, QString type, QStringList reps,
                                                                QString notes);
    QCoro::Task<> editExercise(quint64 uid);
    QCoro::Task<> replaceExercise(quint64 uid);
    QCoro::Task<> showGroupTypeSelector();

    DayEntries& currentList();
    int positionOf(quint64 uid) const;
    void clearTicks();
    void setFieldsQuietly(const QString& duration, const QString& training, const QString& rest);
    void showBody();
    void rebuildTabs();
    void rebuildList();
    void updateEndDate();
    void updateButtons();
    void updateCappedNote();
    void retranslate();
    void buildEditor(QWidget* page);

    QString m_playerId;
    std::optional<QString> m_sourceProgramId;
    QDateTime m_startDate;
    OrderedDays<DayEntries> m_days;
    OrderedDays<QString> m_dayTitles;
    int m_currentDay = 0;
    bool m_isLoading = false;
    bool m_isCheckingQuota = true;
    bool m_isQuotaBlocked = false;
    QString m_quotaMessage;
    bool m_isSelectionMode = false;
    QList<quint64> m_selected;
    quint64 m_nextUid = 1;
    qint64 m_lastGroupId = 0;
    bool m_restoring = false;
    double m_scale = 1.0;

    AppBar* m_bar = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_blockedHeading = nullptr;
    QLabel* m_blockedText = nullptr;
    QPushButton* m_blockedBack = nullptr;
    QPushButton* m_copyButton = nullptr;
    QLineEdit* m_duration = nullptr;
    QLineEdit* m_trainingDays = nullptr;
    QLineEdit* m_restDays = nullptr;
    QLabel* m_durationLabel = nullptr;
    QLabel* m_trainingLabel = nullptr;
    QLabel* m_restLabel = nullptr;
    QLabel* m_endDate = nullptr;
    QWidget* m_tabs = nullptr;
    QLineEdit* m_dayTitle = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionText = nullptr;
    QPushButton* m_confirmLink = nullptr;
    QScrollArea* m_listScroll = nullptr;
    QWidget* m_list = nullptr;
    QPushButton* m_addFirst = nullptr;
    QPushButton* m_preview = nullptr;
    QWidget* m_previewRing = nullptr;
    QWidget* m_editor = nullptr;
    QLabel* m_cappedNote = nullptr;
};

}  // namespace torvel::training
