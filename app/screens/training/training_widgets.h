#pragma once
// Pieces the preview and the schedule share: the framed block of one exercise group, and a day card that
// folds its blocks away under a header with the day's number, title and exercise count.

#include <QFrame>
#include <QList>
#include <QString>

#include "app/models/workout_exercise.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace torvel::training {

// One block: a white frame bordered in the colour of its first entry's type, a header strip with the type's
// label unless that type is a normal one, then one row per exercise (a dot, the name, a chip with the sets
// and reps, the notes). Built in the current language.
QFrame* buildExerciseBlock(const QList<models::WorkoutExercise>& block, double scale, QWidget* parent);
// Every block of a day's list, one under the other, into `layout`.
void addExerciseBlocks(QVBoxLayout* layout, const QList<models::WorkoutExercise>& exercises, double scale,
                       QWidget* parent);

class DayCard : public QFrame {
    Q_OBJECT
  public:
    // `countKey` is the translation key of the subtitle, with the argument "count".
    DayCard(int dayIndex, QString title, QList<models::WorkoutExercise> exercises, QString countKey,
            bool expanded, double scale, QWidget* parent = nullptr);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    void retranslate();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void rebuildBody();

    int m_dayIndex;
    QString m_title;
    QList<models::WorkoutExercise> m_exercises;
    QString m_countKey;
    double m_scale;
    QLabel* m_subtitle = nullptr;
    QLabel* m_chevron = nullptr;
    QWidget* m_body = nullptr;
};

}  // namespace torvel::training

namespace torvel::training {

// Aligns a label's text with the start of the reading direction of the program, whatever the script of
// the text itself (a Latin exercise name under an Arabic layout starts at the right).
void alignReadingStart(QLabel* label);

// A small ring inside `button`, centred, hidden until a busy button shows it in place of its label.
QWidget* addButtonRing(QPushButton* button, const QColor& color, double scale);
// Shows the button busy (disabled, the ring in place of the label) or idle with `label`.
void setButtonBusy(QPushButton* button, QWidget* ring, bool busy, const QString& label);

// Opens the video page for an exercise's video, but only for a web link (http or https) or a download
// address of the cloud file store; any other address is refused with a message.
bool openExerciseVideo(QWidget* from, const QString& url, const QString& title);
// Whether `openExerciseVideo` would open the address.
bool isPlayableVideoAddress(const QString& url);

}  // namespace torvel::training
