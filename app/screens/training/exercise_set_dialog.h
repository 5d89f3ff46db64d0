#pragma once
// How one exercise of a training day is performed: its set type, the number of sets, the reps of each set
// and notes. The builder opens it to edit an entry or to set up a replacing exercise.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/toolkit/dialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace torvel::training {

struct ExerciseSetResult {
    QStringList repsPerSet;
    QString notes;
    QString type;
};

class ExerciseSetDialog : public platform::toolkit::OverlayDialog {
    Q_OBJECT
  public:
    static constexpr int kMaxSets = 20;

    ExerciseSetDialog(QWidget* parent, QString name, QString type, QStringList reps = {}, QString notes = {},
                      double scale = 1.0);

    // Filled when the dialog closed with its save button.
    const std::optional<ExerciseSetResult>& answer() const { return m_answer; }
    int repFieldCount() const { return static_cast<int>(m_repFields.size()); }
    QString type() const { return m_type; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void generateFields(const QString& text);
    void addRepField(const QString& text);
    void save();
    void retranslate();

    QString m_name;
    QString m_type;
    std::optional<ExerciseSetResult> m_answer;
    QLabel* m_title = nullptr;
    QLabel* m_styleLabel = nullptr;
    QComboBox* m_types = nullptr;
    QLabel* m_setsLabel = nullptr;
    QLineEdit* m_sets = nullptr;
    QWidget* m_repsBox = nullptr;
    QLabel* m_repsLabel = nullptr;
    QVBoxLayout* m_repsColumn = nullptr;
    QList<QLineEdit*> m_repFields;
    QLabel* m_notesLabel = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

}  // namespace torvel::training
