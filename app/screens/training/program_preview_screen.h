#pragma once
// The last step of building a program: each training day as a card with its exercise blocks as they will
// be stored, and the confirmation that saves the program against the gym's quota.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include "app/screens/training/program_rules.h"

class QGridLayout;
class QLabel;
class QPushButton;

namespace torvel {
class AppBar;
}

namespace torvel::training {

class ProgramPreviewScreen : public QWidget {
    Q_OBJECT
  public:
    ProgramPreviewScreen(QString title, QString playerId, QString tenantId, int duration, int trainingDays,
                         int restDays, QDateTime startDate, OrderedDays<QList<WorkoutExercise>> days,
                         OrderedDays<QString> dayTitles, QWidget* parent = nullptr);

    bool isSaving() const { return m_isSaving; }

  signals:
    // After a successful save, before the preview closes itself and the screen below it.
    void saved(const QString& programId);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct PreviewDay {
        int dayIndex = 0;
        QString title;
        QList<WorkoutExercise> exercises;
    };
    void generatePreview();
    QCoro::Task<> confirmAndSave();
    void rebuildCards();
    void updateButtons();
    void retranslate();

    QString m_title;
    QString m_playerId;
    QString m_tenantId;
    int m_duration;
    int m_trainingDays;
    int m_restDays;
    QDateTime m_startDate;
    OrderedDays<QList<WorkoutExercise>> m_days;
    OrderedDays<QString> m_dayTitles;
    QList<PreviewDay> m_previewDays;
    bool m_isSaving = false;
    double m_scale = 1.0;
    bool m_twoColumns = false;

    AppBar* m_bar = nullptr;
    QLabel* m_banner = nullptr;
    QWidget* m_cards = nullptr;
    QGridLayout* m_grid = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_confirm = nullptr;
    QWidget* m_confirmRing = nullptr;
};

}  // namespace torvel::training
